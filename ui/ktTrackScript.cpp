/*
 * Turns the lines of a track block into commands timed in seconds and plays them against a clock.
 * Load hands lines to ParseCommand, and Finish then derives the durations that interpolation and
 * the end test need. Start fills pending with pointers into commands, so the command list must be
 * complete before a run begins and must not grow during it. Update applies the due commands,
 * advances the clock and decides between going on, restarting and ending; results wait in the
 * track's values and changed bits.
 */
#include "ui/ktTrackScript.h"

#include <cstring>

#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"

namespace {

const defKeyword kCommands[] = {
    {"SetPos", ktTrackScript::SetPos},         {"SetRect", ktTrackScript::SetRect},
    {"SetWidth", ktTrackScript::SetWidth},     {"SetHeight", ktTrackScript::SetHeight},
    {"Move", ktTrackScript::Move},             {"MoveLerp", ktTrackScript::MoveLerp},
    {"SetScale", ktTrackScript::SetScale},     {"Scale", ktTrackScript::Scale},
    {"ScaleLerp", ktTrackScript::ScaleLerp},   {"Image", ktTrackScript::Image},
    {"SetAlpha", ktTrackScript::SetAlpha},     {"Alpha", ktTrackScript::Alpha},
    {"AlphaLerp", ktTrackScript::AlphaLerp},   {"Hide", ktTrackScript::Hide},
    {"Show", ktTrackScript::Show},             {"FlipW", ktTrackScript::FlipW},
    {"FlipH", ktTrackScript::FlipH},           {"SetRotate", ktTrackScript::SetRotate},
    {"Rotate", ktTrackScript::Rotate},         {"RotateLerp", ktTrackScript::RotateLerp},
    {"SetColor", ktTrackScript::SetColor},     {"Color", ktTrackScript::Color},
    {"ColorLerp", ktTrackScript::ColorLerp},
};

bool IsTimed(int type) {
  return type == ktTrackScript::Move || type == ktTrackScript::Scale ||
         type == ktTrackScript::Alpha || type == ktTrackScript::Rotate ||
         type == ktTrackScript::Color;
}

bool IsLerp(int type) {
  return type == ktTrackScript::MoveLerp || type == ktTrackScript::ScaleLerp ||
         type == ktTrackScript::AlphaLerp || type == ktTrackScript::RotateLerp ||
         type == ktTrackScript::ColorLerp;
}

// Script times are frame numbers and may have fractions: frame 45 becomes 45 x 0.033333335, about
// 1.5 seconds.
float NextFrame() { return NextFloat() * kTrackFrameTime; }

void NextVector(float* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = NextFloat();
}

// A colour token as the device packs it, stored byte by byte (lowest first) / 255.
void NextColour(float* colour) {
  // 0xFF804020 gives colour[0] = 0x20 / 255, about 0.125, then 0.251, 0.502 and 1.0, so the top
  // byte lands in colour[3], the alpha.
  uint32_t c = ParseDeviceColor(ktStrTok(nullptr, " \t"));
  for (int i = 0; i < 4; ++i) colour[i] = float((c >> (8 * i)) & 0xFF) / 255.0f;
}

// A timed command: from the value it found to its target over [start, end]. Colour moves its
// first three components; its alpha byte holds until the end.
void Interpolate(ktTrackScript::defCommand& c, float time, float* value, const float* to, int n,
                 bool colour) {
  // The start value is taken when the command first applies, not when it is read, so a Move sets
  // off from wherever earlier commands left the track. Start clears the mark for the next run.
  if (!c.started) {
    memcpy(c.startValue, value, sizeof(float) * (colour ? 4 : n));
    c.started = 1;
  }
  // At or past the end the target is copied exactly. The test also guards the division: Update
  // applies a command from its start on, so one with equal start and end is done at once and its
  // zero duration is not used. Moving 10 to 20 over 1 to 3 s gives 10 + 10 x 0.5 / 2 = 12.5 at 1.5
  // s.
  bool done = c.end <= time;
  for (int i = 0; i < n; ++i)
    value[i] = done ? to[i]
                    : c.startValue[i] + (to[i] - c.startValue[i]) * (time - c.start) / c.duration;
  if (colour) value[3] = done ? to[3] : c.startValue[3];
}

// Closes the fraction k x dt of the remaining gap per call, so it slows as it nears: with k = 5
// and dt = 0.02, 0 goes to 10 and then 19 on the way to 100. The command's end brings no jump to
// the target.
void Approach(float* value, const float* to, int n, float k, float dt) {
  for (int i = 0; i < n; ++i) value[i] += (to[i] - value[i]) * k * dt;
}

}  // namespace

// A line that is neither Name nor Object is tried as a command; ParseCommand's result is dropped,
// so an unknown keyword adds nothing and reading goes on.
void ktTrackScript::Load(ktReader* reader) {
  while (char* t = NextBlockLine(reader)) {
    if (!ktStrICmp(t, "Name"))
      name = NextName();
    else if (!ktStrICmp(t, "Object"))
      object = NextName();
    else
      ParseCommand(t);
    ReportParseError(reader);
  }
  Finish();  // at "}" and, for a cut-short file, at its end
}

bool ktTrackScript::ParseCommand(const char* token) {
  const int type = FindKeyword(token, kCommands);
  if (!type) return false;

  defCommand c;
  c.type = type;
  // Arguments come from the current line in order, so the frames must be read before the values:
  // two for a command that lasts, one for an instant command, whose start and end are then equal.
  if (IsTimed(type) || IsLerp(type)) {
    c.start = NextFrame();
    c.end = NextFrame();
  } else {
    c.start = c.end = NextFrame();
  }
  switch (type) {
    case SetPos: case Move: NextVector(c.position, 3); break;
    case SetRect:
      NextVector(c.position, 2);
      c.width = NextFloat();
      c.height = NextFloat();
      break;
    case SetWidth: c.width = NextFloat(); break;
    case SetHeight: c.height = NextFloat(); break;
    case MoveLerp: NextVector(c.position, 2); c.lerp = NextFloat(); break;
    case SetScale: case Scale: NextVector(c.scale, 3); break;
    case ScaleLerp: NextVector(c.scale, 2); c.lerp = NextFloat(); break;
    case Image: CopyName(c.image, NextName()); break;
    case SetAlpha: case Alpha: c.alpha = NextFloat(); break;
    case AlphaLerp: c.alpha = NextFloat(); c.lerp = NextFloat(); break;
    case SetRotate: case Rotate: NextVector(c.rotation, 3); break;
    case RotateLerp: c.rotation[0] = NextFloat(); c.lerp = NextFloat(); break;
    case SetColor: case Color: NextColour(c.colour); break;
    case ColorLerp: NextColour(c.colour); c.lerp = NextFloat(); break;
    default: break;  // Hide, Show, FlipW, FlipH take only their frame
  }
  commands.Add(c);
  return true;
}

void ktTrackScript::Finish() {
  time = 0;
  duration = 0;
  image[0] = 0;
  for (int i = 0; i < commands.count; ++i) {
    defCommand& c = commands[i];
    c.duration = c.end - c.start;
    // The track lasts until its latest end, whatever the order of the lines: ends at 4 s and 1 s
    // give 4.
    if (c.end > duration) duration = c.end;
  }
  pending.count = 0;
  if (commands.count > pending.capacity) pending.Resize(commands.count);
}

// Position, scale, colour and the other values are left as they are, so a repeated run
// interpolates from where the last one stopped.
void ktTrackScript::Start(int n) {
  time = 0;
  loops = n;
  pending.count = 0;
  // Last to first: Update walks the list backwards, so commands run in script order.
  for (int i = commands.count - 1; i >= 0; --i) {
    commands[i].started = 0;
    pending.Add(&commands[i]);
  }
}

void ktTrackScript::Apply(defCommand& c, float dt) {
  switch (c.type) {
    case SetPos: memcpy(position, c.position, sizeof position); changed |= KTTRACK_POS; break;
    case SetRect:
      position[0] = c.position[0];
      position[1] = c.position[1];
      width = c.width;
      height = c.height;
      changed |= KTTRACK_POS | KTTRACK_SIZE;
      break;
    case SetWidth: width = c.width; changed |= KTTRACK_SIZE; break;
    case SetHeight: height = c.height; changed |= KTTRACK_SIZE; break;
    case Move: Interpolate(c, time, position, c.position, 3, false); changed |= KTTRACK_POS; break;
    case MoveLerp: Approach(position, c.position, 3, c.lerp, dt); changed |= KTTRACK_POS; break;
    case SetScale: memcpy(scale, c.scale, sizeof scale); changed |= KTTRACK_SCALE; break;
    case Scale: Interpolate(c, time, scale, c.scale, 3, false); changed |= KTTRACK_SCALE; break;
    case ScaleLerp: Approach(scale, c.scale, 3, c.lerp, dt); changed |= KTTRACK_SCALE; break;
    case Image: CopyName(image, c.image, sizeof image); changed |= KTTRACK_IMAGE; break;
    case SetAlpha: alpha = c.alpha; changed |= KTTRACK_ALPHA; break;
    case Alpha: Interpolate(c, time, &alpha, &c.alpha, 1, false); changed |= KTTRACK_ALPHA; break;
    case AlphaLerp: Approach(&alpha, &c.alpha, 1, c.lerp, dt); changed |= KTTRACK_ALPHA; break;
    case Hide: changed |= KTTRACK_HIDE; break;
    case Show: changed |= KTTRACK_SHOW; break;
    // A flip toggles the picture: a command due in two updates (its frame equal to the time)
    // must not flip it back, so it counts only once a run.
    case FlipW:
      if (!c.started) changed |= KTTRACK_FLIPW;
      c.started = 1;
      break;
    case FlipH:
      if (!c.started) changed |= KTTRACK_FLIPH;
      c.started = 1;
      break;
    case SetRotate: memcpy(rotation, c.rotation, sizeof rotation); changed |= KTTRACK_ROTATE; break;
    case Rotate:
      Interpolate(c, time, rotation, c.rotation, 3, false);
      changed |= KTTRACK_ROTATE;
      break;
    case RotateLerp: Approach(rotation, c.rotation, 3, c.lerp, dt); changed |= KTTRACK_ROTATE; break;
    case SetColor: memcpy(colour, c.colour, sizeof colour); changed |= KTTRACK_COLOR; break;
    case Color: Interpolate(c, time, colour, c.colour, 3, true); changed |= KTTRACK_COLOR; break;
    case ColorLerp: Approach(colour, c.colour, 3, c.lerp, dt); changed |= KTTRACK_COLOR; break;
    default: break;
  }
}

bool ktTrackScript::Update(float dt) {
  bool applied = false;
  for (int i = pending.count - 1; i >= 0; --i) {
    defCommand* c = pending[i];
    // Commands are judged by the time before dt is added, so those at frame 0 run in the first
    // update after Start.
    if (c->start > time) continue;
    Apply(*c, dt);
    applied = true;
    if (c->end < time) pending[i] = pending[--pending.count];  // the walk has seen that one
  }
  time += dt;
  // Pending commands hold the track open past its duration so that their final value is applied.
  // For a Move over 0 to 1 s with dt = 0.4, updates run at 0, 0.4, 0.8 and 1.2; the one at 1.2
  // sets the target and drops the command.
  if (time <= duration || pending.count) return true;
  // loops counts restarts: 2 here means two more runs. Start sets the clock to 0, so time past the
  // end is not carried over.
  if (loops >= 1) {
    Start(loops - 1);
    return true;
  }
  if (loops < 0) {
    Start(loops);
    return true;
  }
  // The last run is over. Whether a command ran in this update, not whether changes wait:
  // a track without a window keeps its change bits and would otherwise never end.
  return applied;
}
