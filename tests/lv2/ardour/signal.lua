ardour {
	["type"] = "dsp",
	name = "Brimvale test signal",
	category = "Utility",
	license = "ISC",
	description = [[The LV2 tests' input signals, keyed to the transport position so that an export holds them at known samples: 0 an impulse of 1 at sample 4800, 1 a 1 kHz sine at 0.5, 2 a 100 Hz sine at 0.5 plus a 1.5 kHz sine at 0.25. Whatever comes in is replaced; silence while the transport stands.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Kind", min = 0, max = 2, default = 0, integer = true } }
end

local rate = 48000

function dsp_init (r)
	rate = r
end

local function sample (kind, t)
	if kind == 0 then
		return t == 4800 and 1 or 0
	elseif kind == 1 then
		return 0.5 * math.sin (2 * math.pi * 1000 * t / rate)
	end
	return 0.5 * math.sin (2 * math.pi * 100 * t / rate) + 0.25 * math.sin (2 * math.pi * 1500 * t / rate)
end

function dsp_run (ins, outs, n_samples)
	local kind = math.floor (CtrlPorts:array ()[1] + 0.5)
	local position = Session:transport_sample ()
	-- Silence while the transport stands, so that the filter starts from rest.
	local rolling = Session:transport_rolling ()
	for c = 1, #outs do
		local out = outs[c]:array ()
		for i = 1, n_samples do
			out[i] = rolling and sample (kind, position + i - 1) or 0
		end
	end
end
