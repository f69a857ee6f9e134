// The compiled half of the brimvale_xf package: the module loaded through the host kit, one
// instance per channel, samples in and out as float64 arrays. Argument conversion and the
// documented Python interface live in the package's Python files; this layer checks again
// what it relies on, so that no call can make it read or write out of bounds.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "ModuleDescription.h"
#include "ModuleLocation.h"
#include "MultiChannelFilter.h"

namespace py = pybind11;

namespace {

using Signal = py::array_t<double, py::array::c_style>;

pyhost::FilterSettings ToSettings(const py::dict& given) {
  pyhost::FilterSettings settings;
  const auto number = [&](const char* key, std::optional<double>& field) {
    if (given.contains(key) && !given[key].is_none()) field = given[key].cast<double>();
  };
  const auto range = [&](const char* key, std::optional<pyhost::Range>& field) {
    if (!given.contains(key) || given[key].is_none()) return;
    const auto pair = given[key].cast<std::pair<double, double>>();
    field = pyhost::Range{pair.first, pair.second};
  };
  for (const auto& item : given) {
    static const char* known[] = {"cutoff",       "q",       "order",
                                  "gain_db",      "mix",     "feedback",
                                  "cutoff_range", "q_range", "gain_range"};
    const auto key = item.first.cast<std::string>();
    bool found = false;
    for (const char* name : known) found = found || key == name;
    if (!found) throw py::type_error("unknown setting '" + key + "'");
  }
  number("cutoff", settings.cutoff);
  number("q", settings.q);
  number("gain_db", settings.gain);
  number("mix", settings.mix);
  number("feedback", settings.feedback);
  range("cutoff_range", settings.cutoffRange);
  range("q_range", settings.qRange);
  range("gain_range", settings.gainRange);
  if (given.contains("order") && !given["order"].is_none()) {
    settings.order = given["order"].cast<int32_t>();
  }
  return settings;
}

py::dict FromSettings(const pyhost::FilterSettings& settings) {
  py::dict out;
  const auto pair = [](const std::optional<pyhost::Range>& range) {
    return py::make_tuple(range->minimum, range->maximum);
  };
  out["cutoff"] = *settings.cutoff;
  out["q"] = *settings.q;
  out["order"] = *settings.order;
  out["gain_db"] = *settings.gain;
  out["mix"] = *settings.mix;
  out["feedback"] = *settings.feedback;
  out["cutoff_range"] = pair(settings.cutoffRange);
  out["q_range"] = pair(settings.qRange);
  out["gain_range"] = pair(settings.gainRange);
  return out;
}

// A module filter for a fixed number of channels; calls from several Python threads are
// taken one at a time.
class Engine {
 public:
  Engine(int32_t sampleRate, int32_t channels, int32_t block, const py::dict& settings) {
    if (sampleRate <= 0) throw py::value_error("sample_rate must be positive");
    if (channels < 1) throw py::value_error("at least one channel is needed");
    if (block < 1) throw py::value_error("block must be positive");
    filter_.emplace(pyhost::SharedModule(), sampleRate, channels, block, ToSettings(settings));
  }

  Signal Process(const Signal& samples, const std::optional<Signal>& cutoffMod,
                 const std::optional<Signal>& qMod, const std::optional<Signal>& gainMod,
                 unsigned threads) {
    if (samples.ndim() != 2 || samples.shape(0) != filter_->channels()) {
      throw py::value_error("expected an array of " + std::to_string(filter_->channels()) +
                            " channels × samples");
    }
    const auto count = static_cast<std::size_t>(samples.shape(1));
    pyhost::ChannelInstance::Controls controls{};
    const std::optional<Signal>* mods[3] = {&cutoffMod, &qMod, &gainMod};
    for (int pin = 0; pin < 3; ++pin) {
      if (!*mods[pin]) continue;
      const Signal& mod = **mods[pin];
      if (mod.ndim() != 1 || static_cast<std::size_t>(mod.shape(0)) != count) {
        throw py::value_error("a modulation array must hold one value per sample");
      }
      controls[pin] = mod.data();
    }
    Signal out({static_cast<py::ssize_t>(filter_->channels()), samples.shape(1)});
    const double* in = samples.data();
    double* result = out.mutable_data();
    {
      py::gil_scoped_release release;
      std::lock_guard lock(mutex_);
      filter_->Process(in, result, controls, count, threads);
    }
    return out;
  }

  std::vector<std::string> Apply(const py::dict& settings) {
    const pyhost::FilterSettings asked = ToSettings(settings);
    py::gil_scoped_release release;
    std::lock_guard lock(mutex_);
    return filter_->Apply(asked);
  }

  void Reset() {
    py::gil_scoped_release release;
    std::lock_guard lock(mutex_);
    filter_->Reset();
  }

  py::dict Settings() {
    pyhost::FilterSettings settings;
    {
      py::gil_scoped_release release;
      std::lock_guard lock(mutex_);
      settings = filter_->settings();
    }
    return FromSettings(settings);
  }

  const std::vector<std::string>& ClampReports() const { return filter_->clampReports(); }
  int32_t SampleRate() const { return filter_->sampleRate(); }
  int32_t Channels() const { return filter_->channels(); }
  int32_t Block() const { return filter_->blockLength(); }

 private:
  std::mutex mutex_;
  std::optional<pyhost::MultiChannelFilter> filter_;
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

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "Brimvale-XF loaded through the host kit (internal; use the brimvale_xf package).";
  py::register_exception<hostkit::ModuleError>(m, "ModuleLoadError", PyExc_OSError);
  m.def("module_path", &pyhost::ModulePath,
        "The module file loaded, or before the first use the one that will be: "
        "BRIMVALE_XF_PLUGIN, else Brimvale-XF.so beside the extension, else the build's.");
  m.def("describe", &Describe, "Name, version, pins and property table of the module.");
  m.attr("FULL_SCALE") = pyhost::FullScale;
  py::class_<Engine>(m, "Engine")
      .def(py::init<int32_t, int32_t, int32_t, const py::dict&>(), py::arg("sample_rate"),
           py::arg("channels"), py::arg("block"), py::arg("settings"))
      .def("process", &Engine::Process, py::arg("samples"), py::arg("cutoff_mod"), py::arg("q_mod"),
           py::arg("gain_mod"), py::arg("threads"))
      .def("apply", &Engine::Apply, py::arg("settings"))
      .def("reset", &Engine::Reset)
      .def_property_readonly("settings", &Engine::Settings)
      .def_property_readonly("clamp_reports", &Engine::ClampReports)
      .def_property_readonly("sample_rate", &Engine::SampleRate)
      .def_property_readonly("channels", &Engine::Channels)
      .def_property_readonly("block", &Engine::Block);
}
