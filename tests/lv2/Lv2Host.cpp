/*
 * Loads one LV2 plugin through lilv, connects its ports and drives it block by block, collecting
 * its output, log messages and worker traffic. The constructor leaves the instance ready but
 * inactive, so the caller activates it before the first run. Control values live in one array the
 * plugin reads directly, while audio buffers are reconnected for each block. A job scheduled
 * during a run waits in a slot until that run has returned, and its answer waits in another until
 * the next run is about to start.
 */
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

Lv2Host::Lv2Host(uint32_t maxBlockLength, bool worker, double rate, const char* other)
    : maxBlockLength_(static_cast<int32_t>(maxBlockLength)) {
  world_ = lilv_world_new();
  // The 13 characters are the prefix of the built bundle's own plugins. For those only that bundle
  // is loaded, so a copy installed on LV2_PATH cannot be picked instead.
  if (other == nullptr || std::strncmp(other, "urn:brimvale:", 13) == 0) {
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, BRIMVALE_LV2_BUNDLE "/");
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
  } else {
    lilv_world_load_all(world_);
  }
  LilvNode* uri = lilv_new_uri(world_, other == nullptr ? BRIMVALE_LV2_URI : other);
  plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
  lilv_node_free(uri);
  if (plugin_ == nullptr) throw std::runtime_error("the plugin was not found");

  mapFeature_ = {LV2_URID__map, &map_};
  features_.push_back(&mapFeature_);
  if (maxBlockLength > 0) {
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, Map(this, LV2_BUF_SIZE__maxBlockLength),
                        sizeof(int32_t), Map(this, "http://lv2plug.in/ns/ext/atom#Int"),
                        &maxBlockLength_});
    // The zeroed entry ends the option list. Both entries must be in place before data() is taken
    // below, since a push_back may move the array.
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
    features_.push_back(&optionsFeature_);
  }
  logFeature_ = {LV2_LOG__log, &log_};
  features_.push_back(&logFeature_);
  if (worker) {
    workerFeature_ = {LV2_WORKER__schedule, &schedule_};
    features_.push_back(&workerFeature_);
  }
  features_.push_back(nullptr);
  instance_ = lilv_plugin_instantiate(plugin_, rate, features_.data());
  if (instance_ == nullptr) throw std::runtime_error("the plugin did not instantiate");
  // Null if the plugin offers no worker interface. It is dereferenced only for queued jobs and
  // answers.
  workerInterface_ = static_cast<const LV2_Worker_Interface*>(
      lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));

  const uint32_t ports = lilv_plugin_get_num_ports(plugin_);
  // Sized once and never resized: the plugin holds pointers to these elements.
  controls_.assign(ports, 0.0f);
  std::vector<float> minimum(ports), maximum(ports), defaults(ports);
  lilv_plugin_get_port_ranges_float(plugin_, minimum.data(), maximum.data(), defaults.data());
  LilvNode* controlClass = lilv_new_uri(world_, LILV_URI_CONTROL_PORT);
  LilvNode* audioClass = lilv_new_uri(world_, LILV_URI_AUDIO_PORT);
  LilvNode* inputClass = lilv_new_uri(world_, LILV_URI_INPUT_PORT);
  LilvNode* optional = lilv_new_uri(world_, LV2_CORE__connectionOptional);
  bool haveIn = false, haveOut = false;
  scratch_.resize(ports);
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
    if (lilv_port_is_a(plugin_, port, controlClass)) {
      // lilv reports NaN for a port without a default, and that must not reach the plugin as a
      // setting.
      controls_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
      lilv_instance_connect_port(instance_, i, &controls_[i]);
      continue;
    }
    const bool audio = lilv_port_is_a(plugin_, port, audioClass);
    const bool input = lilv_port_is_a(plugin_, port, inputClass);
    if (audio && input && !haveIn) {
      haveIn = true;
      inIndex_ = i;
    } else if (audio && !input && !haveOut) {
      haveOut = true;
      outIndex_ = i;
    } else if (audio) {
      (input ? moreIns_ : moreOuts_).push_back(i);
    }
    // The main input and output are left to ConnectAudio, and optional ports stay unconnected
    // until a test connects them. The rest get a zeroed buffer of at least 8192 floats, so with
    // blocks of 256 it is still 8192.
    if (!(audio && i == inIndex_ && haveIn) && !(audio && i == outIndex_ && haveOut) &&
        !lilv_port_has_property(plugin_, port, optional)) {
      // Silence for other inputs, room for other outputs, empty atom buffers.
      scratch_[i].assign(std::max<uint32_t>(maxBlockLength, 8192), 0.0f);
      lilv_instance_connect_port(instance_, i, scratch_[i].data());
    }
  }
  lilv_node_free(optional);
  lilv_node_free(inputClass);
  lilv_node_free(audioClass);
  lilv_node_free(controlClass);
}

Lv2Host::~Lv2Host() {
  if (instance_ != nullptr) lilv_instance_free(instance_);
  lilv_world_free(world_);
}

// Throws on an unknown symbol, so a misspelt port name stops the test instead of changing another
// port.
uint32_t Lv2Host::PortIndex(const char* symbol) const {
  LilvNode* name = lilv_new_string(world_, symbol);
  const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, name);
  lilv_node_free(name);
  if (port == nullptr) throw std::runtime_error(std::string("no port ") + symbol);
  return lilv_port_get_index(plugin_, port);
}

// Takes effect at the next run, through the connected pointer. The value is not clamped to the
// port's range, so tests can send values outside it.
void Lv2Host::Set(const char* symbol, float value) {
  controls_[PortIndex(symbol)] = value;
}

// Also reads what the plugin writes to its control outputs, which share the array.
float Lv2Host::Get(const char* symbol) const {
  return controls_[PortIndex(symbol)];
}

int Lv2Host::ApplyPreset(const char* uri) {
  LilvNode* preset = lilv_new_uri(world_, uri);
  // The preset's own data has to be loaded before a state can be built from it.
  lilv_world_load_resource(world_, preset);
  LilvState* state = lilv_state_new_from_world(world_, &map_, preset);
  lilv_node_free(preset);
  if (state == nullptr) return 0;
  presetValues_ = 0;
  lilv_state_restore(state, instance_, &Lv2Host::SetPortValue, this, 0, nullptr);
  lilv_state_free(state);
  return presetValues_;
}

void Lv2Host::SetPortValue(const char* symbol, void* user, const void* value, uint32_t size,
                           uint32_t type) {
  auto* host = static_cast<Lv2Host*>(user);
  // Values of other types are skipped and not counted. The comparison works because lilv was given
  // this same map, so equal URIs have equal ids.
  if (type != Map(host, "http://lv2plug.in/ns/ext/atom#Float") || size != sizeof(float)) return;
  float v;
  std::memcpy(&v, value, sizeof v);
  host->Set(symbol, v);
  ++host->presetValues_;
}

// The samples are not copied: the buffer must outlive its connection and hold a full block, and
// may be refilled between runs.
void Lv2Host::ConnectCv(const char* symbol, const float* samples) {
  lilv_instance_connect_port(instance_, PortIndex(symbol), const_cast<float*>(samples));
}

void Lv2Host::Activate() {
  lilv_instance_activate(instance_);
}
void Lv2Host::Deactivate() {
  lilv_instance_deactivate(instance_);
}

void Lv2Host::RunOnly(uint32_t samples) {
  lilv_instance_run(instance_, samples);
}

// Reconnects every time because the assignments may move the buffers. The output is zeroed so that
// samples the plugin leaves unwritten read as silence, not as the previous block.
void Lv2Host::ConnectAudio(const std::vector<float>& input) {
  input_ = input;
  output_.assign(input.size(), 0.0f);
  lilv_instance_connect_port(instance_, inIndex_, input_.data());
  lilv_instance_connect_port(instance_, outIndex_, output_.data());
}

// The order gives answers a delay of one block: a job scheduled in run 1 is worked after it, and
// its answer arrives just before run 2.
std::vector<float> Lv2Host::Run(const std::vector<float>& input) {
  ConnectAudio(input);
  DeliverWork();
  RunOnly(static_cast<uint32_t>(input.size()));
  DoWork();
  return output_;
}

// Needs at least one input, all of the same length. Input 0 takes the main ports and input c + 1
// the extra pair c; at() throws if there are more channels than ports.
std::vector<std::vector<float>> Lv2Host::RunChannels(
    const std::vector<std::vector<float>>& inputs) {
  std::vector<std::vector<float>> in(inputs.begin() + 1, inputs.end());
  std::vector<std::vector<float>> out(in.size(), std::vector<float>(inputs[0].size()));
  for (std::size_t c = 0; c < in.size(); ++c) {
    lilv_instance_connect_port(instance_, moreIns_.at(c), in[c].data());
    lilv_instance_connect_port(instance_, moreOuts_.at(c), out[c].data());
  }
  std::vector<std::vector<float>> all{Run(inputs[0])};
  all.insert(all.end(), out.begin(), out.end());
  // The local buffers die on return, so the ports go back to scratch, or a later Run() would use
  // freed memory.
  for (std::size_t c = 0; c < in.size(); ++c) {
    lilv_instance_connect_port(instance_, moreIns_[c], scratch_[moreIns_[c]].data());
    lilv_instance_connect_port(instance_, moreOuts_[c], scratch_[moreOuts_[c]].data());
  }
  return all;
}

// Changes must be sorted by position, as the scan stops at the first one not yet due. With blocks
// of 256, a change at 300 is applied at 512. The last block may be shorter: 1000 samples end with
// one of 232. A change after the last block's start is never applied, and block must not be 0.
std::vector<float> Lv2Host::Process(const std::vector<float>& input, std::size_t block,
                                    const std::vector<Change>& changes) {
  std::vector<float> out;
  out.reserve(input.size());
  std::size_t next = 0;
  for (std::size_t at = 0; at < input.size(); at += block) {
    for (; next < changes.size() && changes[next].at <= at; ++next) {
      Set(changes[next].symbol, changes[next].value);
    }
    const std::size_t n = std::min(block, input.size() - at);
    const std::vector<float> part = Run({input.begin() + at, input.begin() + at + n});
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

void Lv2Host::DeliverWork() {
  for (std::size_t i = 0; i < answerCount_; ++i) {
    workerInterface_->work_response(lilv_instance_get_handle(instance_), answerSizes_[i],
                                    answers_[i]);
  }
  answerCount_ = 0;
}

void Lv2Host::DoWork() {
  // Work may schedule more work; take the jobs there are now.
  const std::size_t count = jobCount_;
  // The jobs are copied out and the count reset before any work runs, since work that schedules
  // more writes from slot 0 again. Those new jobs wait for the next call.
  std::vector<std::vector<uint8_t>> jobs;
  for (std::size_t i = 0; i < count; ++i) jobs.emplace_back(jobs_[i], jobs_[i] + jobSizes_[i]);
  jobCount_ = 0;
  for (const auto& job : jobs) {
    workerInterface_->work(lilv_instance_get_handle(instance_), &Lv2Host::Respond, this,
                           static_cast<uint32_t>(job.size()), job.data());
  }
}

// Ids count up from 1 because 0 is not a valid URID. Entries are never removed, so the size plus
// one is always unused.
LV2_URID Lv2Host::Map(LV2_URID_Map_Handle handle, const char* uri) {
  auto& urids = static_cast<Lv2Host*>(handle)->urids_;
  const auto found = urids.find(uri);
  if (found != urids.end()) return found->second;
  const LV2_URID id = static_cast<LV2_URID>(urids.size() + 1);
  urids[uri] = id;
  return id;
}

LV2_Worker_Status Lv2Host::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                    const void* data) {
  auto* host = static_cast<Lv2Host*>(handle);
  // Only DoWork empties the slots, so a 17th job before it is refused, as is one of 1025 bytes.
  if (host->jobCount_ == JobSlots || size > JobBytes) return LV2_WORKER_ERR_NO_SPACE;
  std::memcpy(host->jobs_[host->jobCount_], data, size);
  host->jobSizes_[host->jobCount_++] = size;
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Lv2Host::Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                   const void* data) {
  auto* host = static_cast<Lv2Host*>(handle);
  // Forced refusals come first and use up the count even when there is room. The answer is
  // dropped, and the plugin learns of it only from the status.
  if (host->answersToRefuse_ > 0) {
    --host->answersToRefuse_;
    return LV2_WORKER_ERR_NO_SPACE;
  }
  if (host->answerCount_ == JobSlots || size > JobBytes) return LV2_WORKER_ERR_NO_SPACE;
  std::memcpy(host->answers_[host->answerCount_], data, size);
  host->answerSizes_[host->answerCount_++] = size;
  return LV2_WORKER_SUCCESS;
}

int Lv2Host::Log(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int n = LogV(handle, type, format, arguments);
  va_end(arguments);
  return n;
}

// Keeps at most 1023 characters of a message and drops its type, but returns the full formatted
// length, as vsnprintf does.
int Lv2Host::LogV(LV2_Log_Handle handle, LV2_URID, const char* format, va_list arguments) {
  char text[1024];
  const int n = std::vsnprintf(text, sizeof text, format, arguments);
  static_cast<Lv2Host*>(handle)->messages_.emplace_back(text);
  return n;
}
