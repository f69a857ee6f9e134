#pragma once

#include <cstdint>

#include "../../params/PinTypeRecord.h"
#include "../FilterParameters.h"
#include "../SectionTypes.h"
#include "../design/SectionDesigner.h"

// What one block reads and writes: a copy of the effect's parameters, and its sections and
// block buffers as references to wherever the effect keeps them. The copy keeps the
// parameters in registers and on the stack, where no store of a sample can alias them
// (with a reference to the effect's the modulated cases ran 2 to 3 % slower).
struct BlockFields {
  int32_t sampleRate;  // Hz; nothing is done while it is not positive
  int32_t sectionCount;
  // A copy for the block, into which the control pins write the cutoff, Q and gain (with
  // gainLinear) they leave in force, for the effect to take back.
  FilterParameters parameters;
  double& lastCutoffHz;  // cutoff the sections were designed for; -1: none yet
  double& lastQ;
  double& lastOutput;  // the feedback source, carried from block to block
  double fullScale;
  double invFullScale;
  BiquadCoefficients** sectionCoeffs;  // null after a failed rebuild
  BiquadState** sectionStates;
  double* workBuffer;  // null while stopped
  double* cutoffModBuffer;
  double* qModBuffer;
  double* gainModBuffer;
  SectionDesigner& designer;
  // Set by FilterBlock: the input pin the work buffer was converted from, which stays as it
  // is until the output is written, so that a stretch can be converted again.
  const PinTypeRecord* input = nullptr;
  int32_t blockBufferLength;
  // Fills what would be the struct's padding: with padding, GCC clears the whole object on
  // every block (a string store) before it fills the fields.
  int32_t spare = 0;
};

// One block from the four input pins to the output pin: conversion, bypass, mute or
// silence, the per-sample modulation, design, feedback, cascade and mix, the gain stage,
// conversion to the output pin. Pins longer than the block buffers are processed up to the
// buffers' length; without buffers or sections nothing is touched. Allocates, locks and
// calls nothing.
void FilterBlock(BlockFields& block, PinTypeRecord* const* inputs, PinTypeRecord* const* outputs);
