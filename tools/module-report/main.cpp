// Loads a module and prints what it tells a host: its descriptor, the calls it makes while
// an instance is created, its pins and their types, and the properties it registers.
//
// usage: brimvale-xf-report [MODULE.so]    exit 0: done, 1: the module failed to load

#include <cstdio>
#include <exception>

#include "EffectHost.h"
#include "ModuleLibrary.h"
#include "PropertyView.h"

// Loads one module, creates an effect from it and prints what it reports, in the order a host
// would ask. The descriptor comes first, because its pin counts bound the later pin queries; then
// the instance is created and asked for its name, pins and properties. Exceptions end in one error
// line and exit status 1, while too many arguments give 2.
int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [MODULE.so]\n", argv[0]);
    return 2;
  }
  try {
    const hostkit::ModuleLibrary module(argc == 2 ? argv[1] : hostkit::DefaultModulePath());
    std::printf("module        %s\n", module.path().c_str());

    char name[12] = {};
    int32_t code = 0;
    DefaultProps props{};
    module.defaultProps()(name, &code, &props);
    // The precision keeps printf within the 12 bytes even when the name fills them and leaves no
    // terminating zero.
    std::printf("descriptor    \"%.12s\", code %d, %d input pins, %d output pin(s), words %d %d\n",
                name, code, props.inputPinCount, props.outputPinCount, props.fourthWord,
                props.fifthWord);

    // Declared after module, so it is destroyed before it.
    hostkit::EffectHost host(module);
    ZelEffect* effect = host.Load();
    if (effect == nullptr) {
      std::fprintf(stderr, "error: LoadEffect returned no instance\n");
      return 1;
    }
    // Printed before any other call on the effect, so the list holds only what creation caused.
    std::printf("creation      %zu host call(s):", host.calls().size());
    for (const hostkit::HostCall& call : host.calls()) {
      std::printf(" (%d, %d, %ld)", call.code, call.param, static_cast<long>(call.address));
    }
    std::printf("\n");

    char effectName[12] = {};
    effect->GetEffectName(effectName);
    std::printf("effect name   \"%.12s\"\n", effectName);

    for (int32_t direction = 0; direction <= 1; ++direction) {
      const int32_t pins = direction == 0 ? props.inputPinCount : props.outputPinCount;
      for (int32_t pin = 0; pin < pins; ++pin) {
        char pinName[64] = {};
        effect->GetPinName(pin, direction, pinName);
        PinTypeRecord type{};
        effect->GetPinType(pin, direction, &type);
        std::printf("%-6s pin %d  %-12s format 0x%02x, length %d\n",
                    direction == 0 ? "input" : "output", pin, pinName, type.format, type.length);
      }
    }

    // Has to come before ReadPropertyTable, which reads from the host what the effect registers
    // here.
    effect->RegisterProperties();
    std::printf("\nproperties\n%s",
                hostkit::FormatPropertyTable(hostkit::ReadPropertyTable(host)).c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
  }
}
