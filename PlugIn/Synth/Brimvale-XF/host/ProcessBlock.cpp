#include "../filter/BlockProcessing.h"
#include "PlugIn.h"

int32_t PlugIn::ProcessBlock(PinTypeRecord** inputs, PinTypeRecord** outputs, int32_t) {
  // Named, so that two neighbouring fields of one type cannot be swapped unnoticed.
  BlockFields block{.sampleRate = sampleRate,
                    .mute = mute,
                    .bypass = bypass,
                    .sectionCount = sectionCount,
                    .cutoffHz = cutoffHz,
                    .cutoffMinHz = cutoffMinHz,
                    .cutoffMaxHz = cutoffMaxHz,
                    .lastCutoffHz = lastCutoffHz,
                    .lastQ = lastQ,
                    .gainLinear = gainLinear,
                    .gainDb = gainDb,
                    .gainMaxDb = gainMaxDb,
                    .gainMinDb = gainMinDb,
                    .q = q,
                    .qMax = qMax,
                    .qMin = qMin,
                    .mix = mix,
                    .feedback = feedback,
                    .lastOutput = lastOutput,
                    .fullScale = fullScale,
                    .invFullScale = invFullScale,
                    .sectionCoeffs = sectionCoeffs,
                    .sectionStates = sectionStates,
                    .workBuffer = workBuffer,
                    .cutoffModBuffer = cutoffModBuffer,
                    .qModBuffer = qModBuffer,
                    .gainModBuffer = gainModBuffer,
                    .designer = designer,
                    .blockBufferLength = blockBufferLength};
  FilterBlock(block, inputs, outputs);
  return 1;
}
