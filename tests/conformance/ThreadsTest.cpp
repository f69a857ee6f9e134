// Instances share nothing: several processing different signals at the same time give
// exactly what the same instances give one after another. The ThreadSanitizer build runs
// this too.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "SignalRig.h"

namespace {

using brimvale_test::Encode;
using brimvale_test::MakePinType;
using brimvale_test::Module;
using brimvale_test::Noise;
using brimvale_test::Sine;

constexpr int32_t Block = 256;
constexpr int Blocks = 200;

// One instance's whole run: its own settings and signal, its output collected.
std::vector<double> RunInstance(int index) {
  hostkit::HostSettings settings;
  settings.blockLength = Block;
  hostkit::EffectHost host(Module(), settings);
  ZelEffect* effect = host.Load();
  effect->RegisterProperties();
  int32_t order = 2 + 2 * (index % 5);
  double cutoff = 200.0 + 300.0 * index, q = 1.0 + index % 4, feedback = (index % 3) * 0.2;
  effect->SetProperty(6, &order, 0);
  effect->SetProperty(3, &cutoff, 0);
  effect->SetProperty(4, &q, 0);
  effect->SetProperty(11, &feedback, 0);
  effect->StartProcessing();
  std::vector<double> collected;
  std::vector<double> out(Block);
  for (int b = 0; b < Blocks; ++b) {
    std::vector<double> in = Noise(Block, 0.5, 1000 * index + b);
    std::vector<double> control = Sine(Block, 20000.0, 1.0 + index, b);
    hostkit::BlockPins pins(FormatDouble, Block);
    pins.input[0].data = in.data();
    if (index % 2 == 1) pins.input[1].data = control.data();
    pins.output.data = out.data();
    pins.Process(effect);
    collected.insert(collected.end(), out.begin(), out.end());
  }
  return collected;
}

TEST(Threads, ConcurrentInstancesGiveTheirSequentialOutputs) {
  const int instances = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::vector<double>> sequential, concurrent(instances);
  for (int i = 0; i < instances; ++i) sequential.push_back(RunInstance(i));
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < instances; ++i) {
      threads.emplace_back([i, &concurrent] { concurrent[i] = RunInstance(i); });
    }
  }
  for (int i = 0; i < instances; ++i) EXPECT_EQ(sequential[i], concurrent[i]) << "instance " << i;
}

}  // namespace
