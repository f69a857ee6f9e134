-- Drives a headless session on the dummy backend as a user would in the editor: for each
-- case, one stereo track with the test signal and the plugin, its controls set by their
-- names, the cutoff automated if the case says so, and the session exported to a 32-bit
-- float WAV named after the case. The cases come from the file BRIMVALE_ARDOUR_CASES:
--   return { { name = "...", uri = "...", signal = 0, length = 48000,
--              controls = { Cutoff = 500, ... }, automation = { control = "Cutoff",
--              steps = true, points = { { sample, value }, ... } } }, ... }
-- (steps: each point's value holds until the next; otherwise Ardour interpolates.)
-- Prints "controls NAME COUNT" (the input controls Ardour offers) and "exported NAME" for
-- each case; any failure ends the script with an error.

local cases = dofile (os.getenv ("BRIMVALE_ARDOUR_CASES"))
local folder = os.getenv ("BRIMVALE_ARDOUR_OUT")
local preset = os.getenv ("BRIMVALE_ARDOUR_PRESET")

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy backend")
backend:set_buffer_size (1024)
assert (AudioEngine:start (false) == 0, "the engine did not start")
local session = create_session (folder .. "/session", "lv2-test", 48000)
assert (session, "no session")

-- The parameter a control's name (its LV2 name) is, as the generic view lists them.
local function parameter (plugin, name)
	for which = 0, plugin:parameter_count () - 1 do
		local port = plugin:nth_parameter (which, false)
		if plugin:parameter_label (port) == name then
			return which
		end
	end
	error ("no control named " .. name)
end

for _, case in ipairs (cases) do
	local track = session:new_audio_track (2, 2, nil, 1, case.name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true):front ()
	local signal = ARDOUR.LuaAPI.new_luaproc (session, "Brimvale test signal")
	assert (not signal:isnil (), "no test signal script")
	track:add_processor_by_index (signal, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param (signal, 0, case.signal)
	local processor = ARDOUR.LuaAPI.new_plugin (session, case.uri, ARDOUR.PluginType.LV2, "")
	assert (not processor:isnil (), "Ardour does not load " .. case.uri)
	assert (track:add_processor_by_index (processor, 1, nil, true) == 0, "plugin not added")
	local plugin = processor:to_insert ():plugin (0)
	-- The controls Ardour offers for the generic view and automation.
	local offered = 0
	for which = 0, plugin:parameter_count () - 1 do
		-- The second result holds the call's reference arguments: [2] says whether there is
		-- such a parameter.
		local port, refs = plugin:nth_parameter (which, false)
		if refs[2] and plugin:parameter_is_input (port) then
			offered = offered + 1
		end
	end
	print ("controls " .. case.name .. " " .. offered)
	for name, value in pairs (case.controls) do
		assert (ARDOUR.LuaAPI.set_processor_param (processor, parameter (plugin, name), value),
			"cannot set " .. name)
	end
	if case.automation then
		local which = parameter (plugin, case.automation.control)
		local list, curve = ARDOUR.LuaAPI.plugin_automation (processor, which)
		assert (not list:isnil (), "no automation for " .. case.automation.control)
		if case.automation.steps then
			curve:set_interpolation (Evoral.InterpolationStyle.Discrete)
		end
		for _, point in ipairs (case.automation.points) do
			curve:add (Temporal.timepos_t (point[1]), point[2], false, false)
		end
		local control = processor:to_automatable ():automation_control (Evoral.Parameter (
			ARDOUR.AutomationType.PluginAutomation, 0, plugin:nth_parameter (which, false)), false)
		assert (not control:isnil (), "no automation control for " .. case.automation.control)
		control:set_automation_state (ARDOUR.AutoState.Play)
	end

	local export = session:simple_export ()
	assert (export:set_preset (preset), "no export preset")
	export:set_range (0, case.length)
	export:set_folder (folder)
	export:set_name (case.name)
	assert (export:run_export (), "export failed")
	print ("exported " .. case.name)
	-- Out of the next export.
	track:set_active (false, nil)
end

close_session ()
