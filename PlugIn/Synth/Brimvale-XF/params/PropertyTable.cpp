#include "PropertyTable.h"

const RangedProperty CutoffProperty{PropCutoff,
                                    PropCutoffRange,
                                    &PlugIn::cutoffHz,
                                    &PlugIn::cutoffMinHz,
                                    &PlugIn::cutoffMaxHz,
                                    10.0,
                                    20000.0,
                                    nullptr};
const RangedProperty QProperty{PropQ,         PropQRange, &PlugIn::q, &PlugIn::qMin,
                               &PlugIn::qMax, 1.0,        20.0,       nullptr};
const RangedProperty GainProperty{
    PropGain, PropGainRange, &PlugIn::gainDb,          &PlugIn::gainMinDb, &PlugIn::gainMaxDb,
    -48.0,    48.0,          &PlugIn::UpdateGainLinear};
const UnitProperty MixProperty{PropMix, &PlugIn::mix};
const UnitProperty FeedbackProperty{PropFeedback, &PlugIn::feedback};
