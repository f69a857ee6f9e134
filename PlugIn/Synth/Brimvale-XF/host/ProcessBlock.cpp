#include "../filter/BlockProcessing.h"
#include "PlugIn.h"

int32_t PlugIn::ProcessBlock(PinTypeRecord** inputs, PinTypeRecord** outputs, int32_t) {
  BlockFields block{sampleRate,
                    mute,
                    bypass,
                    cutoffHz,
                    cutoffMinHz,
                    cutoffMaxHz,
                    lastCutoffHz,
                    lastQ,
                    gainLinear,
                    gainDb,
                    gainMaxDb,
                    gainMinDb,
                    q,
                    qMax,
                    qMin,
                    mix,
                    feedback,
                    lastOutput,
                    sectionCount,
                    fullScale,
                    invFullScale,
                    sectionCoeffs,
                    sectionStates,
                    workBuffer,
                    cutoffModBuffer,
                    qModBuffer,
                    gainModBuffer,
                    blockBufferLength,
                    designer};
  FilterBlock(block, inputs, outputs);
  return 1;
}
