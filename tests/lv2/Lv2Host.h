#pragma once

#include <lilv/lilv.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A small LV2 host for the bridge's tests, through lilv: it loads the built bundle,
// instantiates the plugin with URID mapping, the block-length option, the log (whose
// messages it keeps) and a worker whose jobs run on the host's own thread between two
// run() calls, as a host's worker thread would, and it owns every port buffer. Nothing
// on the path of run() and of the worker's answers allocates on the host's side.
class Lv2Host {
 public:
  // maxBlockLength 0: the host gives no block-length option. uri: another plugin of the
  // built bundle (urn:brimvale:...), or one found on LV2_PATH (for comparisons).
  explicit Lv2Host(uint32_t maxBlockLength = 4096, bool worker = true, double rate = 48000,
                   const char* uri = nullptr);
  ~Lv2Host();
  Lv2Host(const Lv2Host&) = delete;
  Lv2Host& operator=(const Lv2Host&) = delete;

  const LilvPlugin* plugin() const { return plugin_; }
  LilvWorld* world() const { return world_; }
  uint32_t PortIndex(const char* symbol) const;
  void Set(const char* symbol, float value);
  float Get(const char* symbol) const;
  // Loads a preset through lilv and applies it to the control ports; the number of port
  // values it set.
  int ApplyPreset(const char* uri);
  // The log messages so far.
  const std::vector<std::string>& Messages() const { return messages_; }
  // Connects a CV port to this buffer, or disconnects it (null).
  void ConnectCv(const char* symbol, const float* samples);

  // One run() over input, after the worker's answers from the last run are delivered; the
  // worker's new jobs are done after it.
  std::vector<float> Run(const std::vector<float>& input);
  // Runs input through in blocks of `block` samples; each change sets its port before the
  // first block that starts at or after its position.
  struct Change {
    std::size_t at;
    const char* symbol;
    float value;
  };
  std::vector<float> Process(const std::vector<float>& input, std::size_t block,
                             const std::vector<Change>& changes = {});
  void Activate();
  void Deactivate();

  // Runs for the allocation trap: the only part of Run() that is the plugin's.
  void RunOnly(uint32_t samples);
  const std::vector<float>& Output() const { return output_; }
  // One run() over one input per audio channel (the first ones are those of Run()).
  std::vector<std::vector<float>> RunChannels(const std::vector<std::vector<float>>& inputs);
  // Connects the audio ports to host buffers holding input and room for its output.
  void ConnectAudio(const std::vector<float>& input);
  void DeliverWork();
  void DoWork();
  // The worker's next `count` answers find the host's answer queue full.
  void RefuseAnswers(int count) { answersToRefuse_ = count; }

 private:
  static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri);
  static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                    const void* data);
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                   const void* data);
  static int Log(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
  static int LogV(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list arguments);
  static void SetPortValue(const char* symbol, void* user, const void* value, uint32_t size,
                           uint32_t type);

  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  const LV2_Worker_Interface* workerInterface_ = nullptr;
  std::map<std::string, LV2_URID> urids_;
  LV2_URID_Map map_{this, &Lv2Host::Map};
  LV2_Worker_Schedule schedule_{this, &Lv2Host::Schedule};
  int32_t maxBlockLength_ = 0;
  std::vector<LV2_Options_Option> options_;
  LV2_Log_Log log_{this, &Lv2Host::Log, &Lv2Host::LogV};
  LV2_Feature mapFeature_{}, optionsFeature_{}, workerFeature_{}, logFeature_{};
  std::vector<const LV2_Feature*> features_;
  // Jobs are scheduled from run(), so they go into fixed slots: nothing is allocated there.
  static constexpr std::size_t JobSlots = 16, JobBytes = 1024;
  uint8_t jobs_[JobSlots][JobBytes] = {};
  uint32_t jobSizes_[JobSlots] = {};
  std::size_t jobCount_ = 0;
  // The worker's answers, in fixed slots as well: they are delivered on the audio thread.
  uint8_t answers_[JobSlots][JobBytes] = {};
  uint32_t answerSizes_[JobSlots] = {};
  std::size_t answerCount_ = 0;
  int answersToRefuse_ = 0;
  std::vector<std::string> messages_;
  int presetValues_ = 0;
  std::vector<float> controls_;
  std::vector<float> input_, output_;
  uint32_t inIndex_ = 0, outIndex_ = 0;       // the first audio input and output
  std::vector<uint32_t> moreIns_, moreOuts_;  // the other audio inputs and outputs
  std::vector<std::vector<float>> scratch_;   // for the ports no test connects
};
