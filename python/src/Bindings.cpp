// The compiled half of the brimvale_xf package: the module loaded through the host kit, its
// channels in groups (the host kit's channel groups) run on a shared worker pool, samples in
// and out as float64 arrays;
// and the module's own section design and property bounds, linked in from its sources. Argument
// conversion and the documented Python interface live in the package's Python files; this layer
// checks again what it relies on, so that no call can make it read or write out of bounds.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChannelGroup.h"
#include "ModuleDescription.h"
#include "ModuleLocation.h"
#include "MultiChannelFilter.h"
#include "Version.h"
#include "WorkerPool.h"
#include "filter/SectionTypes.h"
#include "filter/channels/ChannelBank.h"
#include "filter/design/ElementaryFunctions.h"
#include "filter/design/SectionDesigner.h"
#include "params/PropertyTable.h"
#include "vector/ProcessorIndex.h"

namespace py = pybind11;

namespace {

using Signal = py::array_t<double, py::array::c_style>;

// Samples per channel processed with the GIL released before signals are looked at.
constexpr std::size_t ChunkFrames = std::size_t{1} << 17;

// Settings from a dict keyed by the names of pyhost's setting tables; a key that is not
// one of them raises TypeError, a value of None leaves its setting empty.
pyhost::FilterSettings ToSettings(const py::dict& given) {
  pyhost::FilterSettings settings;
  std::size_t known = 0;
  const auto value = [&](const char* key) -> std::optional<py::handle> {
    if (!given.contains(key)) return std::nullopt;
    ++known;
    return given[key].is_none() ? std::nullopt : std::optional<py::handle>(given[key]);
  };
  for (const auto& setting : pyhost::RangeSettings) {
    if (const auto pair = value(setting.name)) {
      const auto [minimum, maximum] = pair->cast<std::pair<double, double>>();
      settings.*setting.field = pyhost::Range{minimum, maximum};
    }
  }
  if (const auto order = value(pyhost::OrderSetting)) settings.order = order->cast<int32_t>();
  for (const auto& setting : pyhost::ValueSettings) {
    if (const auto number = value(setting.name)) settings.*setting.field = number->cast<double>();
  }
  if (known != given.size()) {
    throw py::type_error("unknown setting among " +
                         py::str(given.attr("keys")()).cast<std::string>());
  }
  return settings;
}

py::dict FromSettings(const pyhost::FilterSettings& settings) {
  py::dict out;
  for (const auto& setting : pyhost::RangeSettings) {
    const pyhost::Range range = *(settings.*setting.field);
    out[setting.name] = py::make_tuple(range.minimum, range.maximum);
  }
  out[pyhost::OrderSetting] = *settings.order;
  for (const auto& setting : pyhost::ValueSettings) out[setting.name] = *(settings.*setting.field);
  return out;
}

// Samples below which a call runs on the calling thread alone: handing them to the pool
// would cost more than it saves.
constexpr std::size_t InlineSamples = std::size_t{1} << 15;
// Output bytes from which a call writes its output past the caches: well beyond what the
// caches of one core hold.
constexpr std::size_t StreamBytes = std::size_t{16} << 20;
// How often a call that waits for the pool looks for signals (Ctrl-C).
constexpr std::chrono::milliseconds SignalInterval{20};

// Channels per group, a whole number of every lane width; a group is a task of the worker
// pool. Eight fill one vector of lanes, as AVX2 register pairs or one AVX-512 register;
// AVX-512 runs two such vectors side by side at low orders, so it takes sixteen. Fewer
// channels keep a block's frames, in and out, closer to the core: at 16 rather than 8
// channels under AVX2, 64 channels of 10^5 samples take about 5 % longer.
constexpr int32_t GroupChannels = 16;
// The threads a call runs on: as asked (0: one per core), never more than tasks.
unsigned Workers(unsigned threads, int32_t tasks) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(
      std::min<std::size_t>(threads == 0 ? cores : threads, static_cast<std::size_t>(tasks)));
}

int32_t ChannelsPerGroup();

// Channels per group for a call on `workers` threads: a group of lanes each, but where
// there are fewer groups than threads, smaller groups, so that every thread has one (a
// channel alone runs through its instance). The bits are the same however they are grouped.
int32_t GroupSize(int32_t channels, unsigned workers) {
  const int32_t full = ChannelsPerGroup();
  const auto threads = static_cast<int32_t>(std::max(1u, workers));
  if ((channels + full - 1) / full >= threads) return full;
  return std::max<int32_t>(1, (channels + threads - 1) / threads);
}

int32_t ChannelsPerGroup() {
  return ChannelBank::LaneWidth() >= 8 && ProcessorIndex() >= ProcessorAvx512 ? GroupChannels : 8;
}

// A module filter for a fixed number of channels with one setting: the channels in groups,
// each group a filter of its own (the engine's lanes), so that the groups run
// independently on the shared worker pool. A module of another release runs one instance
// per channel, each channel its own group. Calls from several Python threads are taken
// one at a time.
class Engine {
 public:
  // threads: the threads the calls will ask for (0: one per core), which the channels are
  // spread over.
  Engine(int32_t sampleRate, int32_t channels, int32_t block, const py::dict& settings,
         unsigned threads) {
    if (sampleRate <= 0) throw py::value_error("sample_rate must be positive");
    if (channels < 1) throw py::value_error("at least one channel is needed");
    if (block < 1) throw py::value_error("block must be positive");
    const pyhost::FilterSettings asked = ToSettings(settings);
    const auto module = pyhost::SharedModule();
    const int32_t size = hostkit::ChannelGroup::SameRelease(*module)
                             ? GroupSize(channels, Workers(threads, channels))
                             : 1;
    for (int32_t first = 0; first < channels; first += size) {
      const int32_t here = std::min(size, channels - first);
      filters_.push_back(
          std::make_unique<pyhost::MultiChannelFilter>(module, sampleRate, here, block, asked));
      firstChannel_.push_back(static_cast<std::size_t>(first));
    }
    channels_ = channels;
  }

  Signal Process(const Signal& samples, const std::optional<Signal>& cutoffMod,
                 const std::optional<Signal>& qMod, const std::optional<Signal>& gainMod,
                 unsigned threads, const std::optional<py::array>& into) {
    if (samples.ndim() != 2 || samples.shape(0) != Channels()) {
      throw py::value_error("expected an array of " + std::to_string(Channels()) +
                            " channels × samples");
    }
    const auto count = static_cast<std::size_t>(samples.shape(1));
    pyhost::MultiChannelFilter::Controls controls{};
    const std::optional<Signal>* mods[3] = {&cutoffMod, &qMod, &gainMod};
    for (int pin = 0; pin < 3; ++pin) {
      if (!*mods[pin]) continue;
      const Signal& mod = **mods[pin];
      if (mod.ndim() != 1 || static_cast<std::size_t>(mod.shape(0)) != count) {
        throw py::value_error("a modulation array must hold one value per sample");
      }
      controls[pin] = mod.data();
    }
    Signal out = into ? Target(*into, samples)
                      : Signal({static_cast<py::ssize_t>(Channels()), samples.shape(1)});
    // An output far larger than the caches is written past them: nothing reads it back
    // before the call returns, and the caches then spend no reads on it.
    const bool stream =
        count * static_cast<std::size_t>(Channels()) * sizeof(double) >= StreamBytes;
    std::vector<NonFinite> found(static_cast<std::size_t>(channels_));
    const Rows rows{samples.data(), out.mutable_data(), count, controls, found.data(), stream};
    const unsigned workers = Workers(threads, static_cast<int32_t>(filters_.size()));
    bool interrupted = false;
    {
      // The filter is locked from the first sample to the last, and only ever without the
      // GIL, so that a thread waiting for it never holds the GIL this one needs to look
      // for signals.
      py::gil_scoped_release release;
      std::lock_guard lock(mutex_);
      interrupted = workers <= 1 || count * Channels() < InlineSamples ? RunHere(rows)
                                                                       : RunOnPool(rows, workers);
      nonFinite_ = {};
      for (std::size_t c = 0; c < found.size(); ++c) {
        if (found[c].count == 0) continue;
        if (nonFinite_.count == 0) nonFinite_ = {0, c, found[c].first};
        nonFinite_.count += found[c].count;
      }
    }
    if (interrupted) throw py::error_already_set();
    return out;
  }

  std::vector<std::string> Apply(const py::dict& settings) {
    const pyhost::FilterSettings asked = ToSettings(settings);
    py::gil_scoped_release release;
    std::lock_guard lock(mutex_);
    std::vector<std::string> reports = filters_.front()->Apply(asked);
    for (std::size_t c = 1; c < filters_.size(); ++c) filters_[c]->Apply(asked);
    return reports;
  }

  void Reset() {
    py::gil_scoped_release release;
    std::lock_guard lock(mutex_);
    for (auto& filter : filters_) filter->Reset();
  }

  py::dict Settings() {
    pyhost::FilterSettings settings;
    {
      py::gil_scoped_release release;
      std::lock_guard lock(mutex_);
      settings = filters_.front()->settings();
    }
    return FromSettings(settings);
  }

  const std::vector<std::string>& ClampReports() const { return filters_.front()->clampReports(); }
  // The NaN and infinite input samples of the last Process call: how many, and the
  // channel and sample of the first (in the first channel that has any).
  py::tuple NonFiniteInput() const {
    return py::make_tuple(nonFinite_.count, nonFinite_.channel, nonFinite_.first);
  }
  int32_t SampleRate() const { return filters_.front()->sampleRate(); }
  int32_t Channels() const { return channels_; }
  int32_t Block() const { return filters_.front()->blockLength(); }

 private:
  struct NonFinite {
    std::size_t count = 0;
    std::size_t channel = 0;
    std::size_t first = 0;  // the first one's sample
  };

  // One call's samples: channel c's count samples at in + c * count, its output likewise;
  // what each channel's input holds of NaN and infinities is counted into nonFinite[c].
  struct Rows {
    const double* in;
    double* out;
    std::size_t count;
    pyhost::MultiChannelFilter::Controls controls;
    NonFinite* nonFinite;
    bool stream;
  };

  // The caller's output array, which must be written where it is: C-ordered float64 of the
  // samples' shape, writable. (The package's Python layer hands over only such arrays; an
  // overlap with the inputs is its to resolve.)
  static Signal Target(const py::array& into, const Signal& samples) {
    const bool fits = into.dtype().is(py::dtype::of<double>()) && into.ndim() == 2 &&
                      into.shape(0) == samples.shape(0) && into.shape(1) == samples.shape(1) &&
                      (into.flags() & py::array::c_style) != 0 && into.writeable();
    if (!fits)
      throw py::value_error(
          "out must be a writable C-ordered float64 array of the "
          "samples' shape");
    return py::reinterpret_borrow<Signal>(into);
  }

  void RunGroup(const Rows& rows, std::size_t group, std::size_t done, std::size_t length) {
    pyhost::MultiChannelFilter::Controls at{};
    for (int pin = 0; pin < 3; ++pin) {
      if (rows.controls[pin] != nullptr) at[pin] = rows.controls[pin] + done;
    }
    const std::size_t first = firstChannel_[group];
    const std::size_t offset = first * rows.count + done;
    pyhost::MultiChannelFilter& filter = *filters_[group];
    const auto channels = static_cast<std::size_t>(filter.channels());
    // The group counts NaN and infinite inputs itself; a channel's input row (apart from
    // the output) is looked through for the first of them only when it had some.
    uint64_t before[GroupChannels];
    for (std::size_t c = 0; c < channels; ++c) before[c] = filter.nonFiniteInputs(c);
    filter.Process(rows.in + offset, rows.out + offset, rows.count, at, length, rows.stream);
    for (std::size_t c = 0; c < channels; ++c) {
      const uint64_t added = filter.nonFiniteInputs(c) - before[c];
      if (added == 0) continue;
      NonFinite& found = rows.nonFinite[first + c];
      if (found.count == 0) {
        const double* row = rows.in + (first + c) * rows.count + done;
        found.first = done + static_cast<std::size_t>(
                                 std::find_if_not(row, row + length,
                                                  [](double x) { return std::isfinite(x); }) -
                                 row);
      }
      found.count += added;
    }
  }

  // Looks for signals (with the GIL taken for the moment); true when one raised an
  // exception, which is then pending.
  static bool Signalled() {
    py::gil_scoped_acquire acquire;
    return PyErr_CheckSignals() != 0;
  }

  // Every channel on this thread, a chunk of samples at a time, signals looked for between
  // chunks: an interrupted call leaves all channels at the same sample.
  bool RunHere(const Rows& rows) {
    for (std::size_t done = 0; done < rows.count;) {
      const std::size_t length = std::min(ChunkFrames, rows.count - done);
      for (std::size_t g = 0; g < filters_.size(); ++g) RunGroup(rows, g, done, length);
      done += length;
      if (Signalled()) return true;
    }
    return false;
  }

  // One task per group on the pool, each through all its samples; this thread looks for
  // signals meanwhile. A signal stops every channel at the end of its current chunk, so an
  // interrupted call leaves channels at different samples.
  bool RunOnPool(const Rows& rows, unsigned workers) {
    std::atomic<bool> stop{false};
    const auto batch =
        pyhost::WorkerPool::Shared().Start(filters_.size(), workers, [&](std::size_t group) {
          for (std::size_t done = 0; done < rows.count && !stop.load();) {
            const std::size_t length = std::min(ChunkFrames, rows.count - done);
            RunGroup(rows, group, done, length);
            done += length;
          }
        });
    bool interrupted = false;
    while (!batch->WaitFor(SignalInterval)) {
      if (!interrupted && Signalled()) {
        interrupted = true;
        stop = true;
        batch->Stop();
      }
    }
    return interrupted;
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<pyhost::MultiChannelFilter>> filters_;
  std::vector<std::size_t> firstChannel_;  // of each group
  int32_t channels_ = 0;
  NonFinite nonFinite_;
};

py::dict Describe() {
  const pyhost::ModuleDescription description = pyhost::DescribeModule(*pyhost::SharedModule());
  py::list pins;
  for (const auto& pin : description.pins) {
    pins.append(py::make_tuple(pin.direction, pin.index, pin.name));
  }
  py::list properties;
  for (const auto& row : description.properties) {
    py::dict entry;
    entry["id"] = row.id;
    entry["label"] = row.label;
    entry["type"] = row.type;
    entry["value"] = row.value;
    entry["editor"] = row.editor;
    entry["minimum"] = row.minimum;
    entry["maximum"] = row.maximum;
    entry["live"] = row.live;
    properties.append(entry);
  }
  py::dict out;
  out["name"] = description.name;
  out["version"] = description.version;
  out["path"] = description.path;
  out["pins"] = pins;
  out["properties"] = properties;
  out["text"] = description.text;
  return out;
}

// The sections the module designs for a sample rate, order, cutoff and Q (values it has
// stored, so already within its limits), in scipy's sos layout: one row b0 b1 b2 a0 a1 a2
// per section. The gain the module applies after the cascade is folded into the first
// section's numerator, as scipy keeps a filter's gain.
py::array_t<double> DesignSections(int32_t sampleRate, int32_t order, double cutoff, double q,
                                   double gainDb) {
  if (sampleRate <= 0) throw py::value_error("sample_rate must be positive");
  if (order < 2 || order > MaximumOrder || order % 2 != 0) {
    throw py::value_error("order must be even, from 2 to " + std::to_string(MaximumOrder));
  }
  const int32_t n = order / 2;
  SectionTaps taps[MaxSections];
  SectionDesigner designer;
  designer.Design(taps, n, sampleRate, cutoff, q);
  const double gain = DecibelsToGain(gainDb);
  py::array_t<double> sos({static_cast<py::ssize_t>(n), py::ssize_t{6}});
  auto rows = sos.mutable_unchecked<2>();
  for (int32_t i = 0; i < n; ++i) {
    const double scale = i == 0 ? gain : 1.0;
    const SectionTaps& t = taps[i];
    const double row[6] = {t.b0 * scale, t.b1 * scale, t.b2 * scale, 1.0, t.a1, t.a2};
    for (int k = 0; k < 6; ++k) rows(i, k) = row[k];
  }
  return sos;
}

// The bounds the module keeps its settings within whatever the ranges ask: (lowest,
// highest) for each value and for each range's ends, keyed by the setting names.
py::dict Limits() {
  py::dict limits;
  for (const auto& setting : pyhost::RangeSettings) {
    const RangedProperty& ranged = *FindProperty(setting.id)->ranged;
    const auto bounds = py::make_tuple(ranged.lowestMinimum, ranged.highestMaximum);
    limits[setting.name] = bounds;
    for (const auto& value : pyhost::ValueSettings) {
      if (value.id == ranged.valueId) limits[value.name] = bounds;
    }
  }
  limits[pyhost::OrderSetting] = py::make_tuple(OrderStep, MaximumOrder);
  for (const auto& value : pyhost::ValueSettings) {
    if (FindProperty(value.id)->kind == PropertyKind::Unit) {
      limits[value.name] = py::make_tuple(UnitMinimum, UnitMaximum);
    }
  }
  return limits;
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "Brimvale-XF loaded through the host kit (internal; use the brimvale_xf package).";
  py::register_exception<hostkit::ModuleError>(m, "ModuleLoadError", PyExc_OSError);
  m.def("module_path", &pyhost::ModulePath,
        "The module file loaded, or before the first use the one that will be: "
        "BRIMVALE_XF_PLUGIN, else Brimvale-XF.so beside the extension, else the build's.");
  m.attr("__version__") = BRIMVALE_VERSION;
  m.attr("LIMITS") = Limits();
  m.def("design_sections", &DesignSections, py::arg("sample_rate"), py::arg("order"),
        py::arg("cutoff"), py::arg("q"), py::arg("gain_db"),
        "The module's sections for stored settings, as an (order / 2, 6) sos array.");
  m.def("describe", &Describe, "Name, version, pins and property table of the module.");
  // The names of the settings, in the order they are applied.
  py::list ranges, values;
  for (const auto& setting : pyhost::RangeSettings) ranges.append(setting.name);
  for (const auto& setting : pyhost::ValueSettings) values.append(setting.name);
  m.attr("RANGE_SETTINGS") = py::tuple(ranges);
  m.attr("ORDER_SETTING") = pyhost::OrderSetting;
  m.attr("VALUE_SETTINGS") = py::tuple(values);
  py::class_<Engine>(m, "Engine")
      .def(py::init<int32_t, int32_t, int32_t, const py::dict&, unsigned>(), py::arg("sample_rate"),
           py::arg("channels"), py::arg("block"), py::arg("settings"), py::arg("threads") = 1)
      .def("process", &Engine::Process, py::arg("samples"), py::arg("cutoff_mod"), py::arg("q_mod"),
           py::arg("gain_mod"), py::arg("threads"), py::arg("out") = py::none())
      .def("apply", &Engine::Apply, py::arg("settings"))
      .def("reset", &Engine::Reset)
      .def_property_readonly("settings", &Engine::Settings)
      .def_property_readonly("clamp_reports", &Engine::ClampReports)
      .def_property_readonly("non_finite_input", &Engine::NonFiniteInput,
                             "(count, channel, sample of the first) of the last process call")
      .def_property_readonly("sample_rate", &Engine::SampleRate)
      .def_property_readonly("channels", &Engine::Channels)
      .def_property_readonly("block", &Engine::Block);
}
