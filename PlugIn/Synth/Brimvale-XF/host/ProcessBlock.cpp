/*
 * Gathers the instance's settings, sections and block buffers into one BlockFields, lets
 * FilterBlock filter the pins with it, then stores the parameters back.
 */
#include "../filter/block/BlockProcessing.h"
#include "PlugIn.h"

int32_t PlugIn::ProcessBlock(PinTypeRecord** inputs, PinTypeRecord** outputs, int32_t) {
  // Named, so that two neighbouring fields of one type cannot be swapped unnoticed.
  BlockFields block{.sampleRate = sampleRate,
                    .sectionCount = sectionCount,
                    .parameters = parameters,
                    .lastCutoffHz = lastCutoffHz,
                    .lastQ = lastQ,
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
  // running is not passed on: a stopped instance shows here as null buffer pointers with
  // blockBufferLength 0, as FreeBlockBuffers leaves them.
  FilterBlock(block, inputs, outputs);
  // Whatever FilterBlock leaves in block.parameters is what GetProperty and the next block then
  // see.
  parameters = block.parameters;
  return 1;
}
