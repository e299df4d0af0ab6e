// Checks the real chains of a gPipeline pass by pass: as its pass probe it reads back each
// pass's target right after the pass has drawn; afterwards it runs the CPU model of each pass on
// the inputs the pass really had (the movie picture and the earlier passes' read-back outputs)
// and compares.
#pragma once

#include <string>
#include <vector>

#include "player/gPipeline.h"
#include "tests/support/PipelineModel.h"

// Reads a render target back as 8-bit RGB, row 0 on top; an empty picture when it cannot.
typedef ModelPicture (*ReadTargetFn)(int handle);

struct PassShot {
  int pass;
  int target;
  ModelPicture out;
};

struct PassDifference {
  int pass;
  int largest;  // distance outside the model's range, 0 when exact
};

class PipelineChecker {
 public:
  std::vector<PassShot> shots;  // of the chains run since the last Clear

  // Becomes pipe's pass probe.
  PipelineChecker(gPipeline* pipe, ReadTargetFn read);
  ~PipelineChecker();
  PipelineChecker(const PipelineChecker&) = delete;
  PipelineChecker& operator=(const PipelineChecker&) = delete;

  void Clear() { shots.clear(); }
  // "L G H V " and so on: the passes recorded.
  std::string Passes() const;
  // The model of one recorded pass (index into shots), with the inputs it had then.
  ModelPass ModelOf(size_t shot, const ModelPicture& movie) const;
  // Checks every recorded pass of one chain over `movie`; "" when each lies within tolerance,
  // else one line per failing pass, prefixed by `what`. `largest` (optional) gets each pass's
  // largest difference.
  std::string Check(const ModelPicture& movie, int tolerance, const std::string& what,
                    std::vector<PassDifference>* largest = nullptr) const;

 private:
  static void Probe(void* user, int pass, int target);
  gPipeline* pipe_;
  ReadTargetFn read_;
};
