// The texts the player draws itself, beside the skin's: the overlay's view and pipeline names,
// the sliders' labels, ranges and rows, and the information line. Every character of them must
// be in the pack's font (a test checks it).
#pragma once

#include "player/gKernels.h"

namespace gTexts {

// By view number.
inline constexpr const char* kViewNames[6] = {"Final Result", "Gaussian Filter", "Original",
                                              "Gradient",     "Compare",         "Bilateral Filter"};
// By pipeline number; the cartoon pipeline shows no name.
inline constexpr const char* kPipelineNames[3] = {"1 Pass Gaussian Filter", "2 Pass Gaussia Filter",
                                                  nullptr};
inline constexpr const char kApproximation[] = "Approximation %d";

// The eight sliders, top to bottom: each runs from 0 to its maximum on the row at y.
struct Slider {
  const char* label;
  float maximum;
  float y;
  float gKernels::*value;
};
inline constexpr Slider kSliders[8] = {
    {"GaussMultiplier", 4, 65, &gKernels::GaussMultiplier},
    {"GaussMean", 2, 90, &gKernels::GaussMean},
    {"GaussStdDev", 5, 115, &gKernels::GaussStdDev},
    {"BilateralWeight", 20, 140, &gKernels::BilateralWeight},
    {"EdgeWeight", 5, 165, &gKernels::EdgeWeight},
    {"Quantization", 255, 190, &gKernels::Quantization},
    {"CartoonColorMul", 10, 215, &gKernels::CartoonColorMul},
    {"CartoonColorPower", 4, 240, &gKernels::CartoonColorPower},
};
inline constexpr const char kSliderText[] = "%s %3.4f";  // label, value

// Width, height, playback seconds, pictures processed, average rate.
inline constexpr const char kInfoText[] = "Video:%dx%d Time:%3.6f Frame:%d FramePerSec:%d";

}  // namespace gTexts
