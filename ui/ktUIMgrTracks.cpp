// The manager's animation tracks and music: binding groups to windows, playing and stopping
// them, and copying what the playing tracks changed onto their windows each frame.
#include <cstring>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktUIMgr.h"

namespace {

// byte i = trunc(clamp(component i, 0, 1) x 255): the inverse of binding, and a lerp that
// overshoots cannot wrap a byte.
uint32_t Float4ToColor(const float c[4]) {
  // Component 0 lands in the low byte. For example 0.5 gives 127.5, cut to 127, and 2.0 is clamped
  // to 1 and gives 255.
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    float v = c[i] > 0 ? (c[i] < 1 ? c[i] : 1) : 0;  // NaN gives 0
    out |= uint32_t(v * 255) << (8 * i);
  }
  return out;
}

// Copies only the fields whose bits are set in changed, so whatever a track leaves alone keeps the
// value the window has. Position and size changed together go through one SetRectWH call.
void ApplyTrack(ktTrackScript* t, ktUIWin* w) {
  const uint32_t c = t->changed;
  if ((c & KTTRACK_POS) && (c & KTTRACK_SIZE))
    w->SetRectWH(t->position[0], t->position[1], t->width, t->height);
  else if (c & KTTRACK_POS)
    w->SetPos(t->position[0], t->position[1]);
  else if (c & KTTRACK_SIZE) {
    w->SetWidth(t->width);
    w->SetHeight(t->height);
  }
  // Hide is tested first, so a track with both bits set in one frame leaves its window hidden.
  if (c & KTTRACK_HIDE)
    w->SetVisible(false);
  else if (c & KTTRACK_SHOW)
    w->SetVisible(true);
  if (c & KTTRACK_IMAGE) w->SetImage(t->image);
  if (c & KTTRACK_ALPHA) w->SetAlpha(t->alpha);
  // A flip is a toggle: on a panel it swaps two UV edges. A bit still set on the next frame would
  // turn the image back, which is why ApplyTracks clears the bits after each copy.
  if (c & KTTRACK_FLIPW) w->FlipW();
  if (c & KTTRACK_FLIPH) w->FlipH();
  if (c & KTTRACK_ROTATE) w->rotation = t->rotation[0];
  if (c & KTTRACK_SCALE) {
    w->scale[0] = t->scale[0];
    w->scale[1] = t->scale[1];
  }
  if (c & KTTRACK_COLOR) w->SetColor(Float4ToColor(t->colour));
}

}  // namespace

void ktUIMgr::AddTrackGroup(ktTrackScriptGroup* group) {
  if (!group) return;
  for (int i = 0; i < group->tracks.count; ++i) {
    ktTrackScript* t = group->tracks[i];
    if (!t->object.text) continue;
    // Only the target is set here; the window's values are read when the group is bound for
    // playing. A name that finds no window leaves target as it was.
    if (ktUIWin* w = FindByName(t->object.text)) t->target = w;
  }
  tracks.groups.Add(group);
}

bool ktUIMgr::LoadTrack(const char* file) { return LoadTrackScript(file, &tracks.groups); }

// Resolves the names again and loads each track with its window's present state, so playing starts
// from where the window stands now.
void ktUIMgr::BindTrackTargets(ktTrackScriptGroup* group) {
  if (!group) return;
  for (int i = 0; i < group->tracks.count; ++i) {
    ktTrackScript* t = group->tracks[i];
    ktUIWin* w = FindByName(t->object.text);
    if (!w) continue;  // keeps its old target and values
    t->target = w;
    t->position[0] = w->rect.left;
    t->position[1] = w->rect.top;
    t->width = w->width;
    t->height = w->height;
    t->alpha = w->alpha;
    t->rotation[0] = w->rotation;
    t->scale[0] = w->scale[0];
    t->scale[1] = w->scale[1];
    const uint32_t colour = w->GetColor();
    // Takes one byte per component, lowest first: 0xFF804020 gives colour[0] = 32/255, about
    // 0.125, and colour[3] = 1.
    for (int b = 0; b < 4; ++b) t->colour[b] = float((colour >> (8 * b)) & 0xFF) / 255.0f;
  }
}

void ktUIMgr::RebindAllTracks() {
  for (int i = 0; i < tracks.groups.count; ++i) BindTrackTargets(tracks.groups[i]);
}

void ktUIMgr::ApplyTracks(float dt) {
  tracks.Update(dt);
  for (int g = 0; g < tracks.playing.count; ++g) {
    ktTrackScriptGroup* group = tracks.playing[g];
    for (int i = 0; i < group->active.count; ++i) {
      ktTrackScript* t = group->active[i];
      // A track without a target keeps its changed bits.
      if (t->IsUnchanged() || !t->target) continue;
      ApplyTrack(t, t->target);
      t->ClearChanged();
    }
  }
}

void ktUIMgr::PlayTrackGroup(ktTrackScriptGroup* group, int loops) {
  if (!group) return;
  // A group already running only gets the new loop count; binding it again would overwrite its
  // tracks' values halfway through.
  if (group->IsPlaying()) {
    group->SetLoops(loops);
    return;
  }
  BindTrackTargets(group);
  tracks.Play(group, loops);
}

void ktUIMgr::PlayTrack(const char* name, int loops) {
  if (ktTrackScriptGroup* g = tracks.Find(name)) PlayTrackGroup(g, loops);
}

void ktUIMgr::StopTrackGroup(ktTrackScriptGroup* group) { tracks.StopGroup(group); }

void ktUIMgr::StopTrack(const char* name) {
  if (!name || !*name) return;
  kt::List<ktTrackScriptGroup*>& playing = tracks.playing;
  for (int i = playing.count - 1; i >= 0; --i) {
    ktTrackScriptGroup* g = playing[i];
    if (!g->name.text || ktStrICmp(g->name.text, name)) continue;
    g->flags &= ~ktTrackScriptGroup::kPlaying;
    // The last entry fills the gap, so the order of playing is not kept: stopping A in [A, B, C]
    // leaves [C, B].
    playing[i] = playing[--playing.count];
    return;
  }
}

ktTrackScriptGroup* ktUIMgr::FindTrack(const char* name) { return tracks.Find(name); }

void ktUIMgr::DeleteTrack(const char* name) { tracks.Delete(name); }

void ktUIMgr::PlayMusic(const char* file, bool loop, int volume) {
  if (MusicCall.IsSet()) {
    // The name points into script text or an event's action: valid for the call only.
    musicName = file ? file : "";
    musicLoop = loop ? 1 : 0;
    MusicCall.Invoke(root);
    musicName = nullptr;
  } else {
    g_IFace.PlayVideo(file ? file : "", loop, 0);
  }
  // A volume of zero or less leaves the current volume alone; a positive one is set on both paths.
  if (volume > 0) g_IFace.SetVideoVolume(volume);
}

