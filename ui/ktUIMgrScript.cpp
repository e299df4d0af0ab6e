// Loading UI scripts into a manager and saving its tree: LoadUI and the top-level command loop.
#include <cstring>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIScript.h"

// A NULL file or manager takes the same path as a missing file: OpenFile is not called, a line is
// logged and the result is false.
bool LoadUI(const char* file, ktUIMgr* manager) {
  const char* name = file ? file : "";
  Log(0xC86400, "LoadUI(%s)", name);
  ktFile* f = file && manager ? OpenFile(file) : nullptr;
  if (!f) {
    Log(kLogRed, "LoadUI(%s) file not found!", name);
    return false;
  }
  ktReader reader(f);
  // Atlas uploads are put off for the whole script, so EndResourceBatch must follow to flush the
  // pages packed meanwhile.
  manager->BeginResourceBatch();
  manager->LoadScript(&reader);
  manager->EndResourceBatch();
  delete f;
  return true;
}

// The first word of each line picks the command. Block commands read on through the same reader,
// so the loop resumes after their block.
bool ktUIMgr::LoadScript(ktReader* reader) {
  Init();
  while (char* t = reader->NextLine()) {
    if (!ktStrICmp(t, "Object")) {
      const char* type = NextName();
      ktUIWin* w = root ? CreateObject(type) : nullptr;
      if (!w) {
        Log(kLogRed, "UI Create Object:%s Failed", type);
      } else {
        // The handler runs before the window has a parent or any of its script settings.
        CreateCall.Invoke(w, reader->line - 1);
        root->AddChild(w);
        w->Load(reader);
      }
    } else if (!ktStrICmp(t, "Param")) {
      // Not found: the block's lines are read here, as top-level commands.
      if (ktUIWin* w = FindByName(NextName())) w->Load(reader);
    } else if (IsObjectMultiplier(t)) {
      if (root) LoadObjectCopies(this, root, t, reader);
    } else if (!ktStrICmp(t, "Clone")) {
      if (root) LoadCloneLine(root, root, reader);
    } else if (!ktStrICmp(t, "Shader")) {
      const char* file = NextName();  // before the script's own reader restarts the tokenizer
      shaderFiles.Add(KTSTR(file));
      LoadShaderScript(file);
    } else if (!ktStrICmp(t, "LoadImage")) {
      float uv[4];
      // The handle and rectangle are dropped; the call is made to put the image in the texture
      // cache.
      LoadImage(NextName(), uv, nullptr);
    } else if (!ktStrICmp(t, "PackImageSize")) {
      SetAtlasSize(NextInt());
    } else if (!ktStrICmp(t, "LoadPackImage")) {
      LoadPackImage(NextName());
    } else if (!ktStrICmp(t, "DefaultBorderWidth")) {
      // The cast wraps: -1 becomes 65535 and 65536 becomes 0.
      defaultBorderWidth = static_cast<uint16_t>(NextInt());
    } else if (!ktStrICmp(t, "DefaultTextSpace")) {
      defaultTextSpace[0] = NextFloat();
      defaultTextSpace[1] = NextFloat();
    } else if (!ktStrICmp(t, "LoadTrack")) {
      LoadTrack(NextName());
    } else if (!ktStrICmp(t, "PlayTrack")) {
      // Separate statements fix the reading order; as call arguments, the two tokenizer reads
      // could run in either order.
      const char* group = NextName();
      const int loops = NextInt();
      PlayTrack(group, loops);
    } else if (!ktStrICmp(t, "PlayMusic")) {
      const char* file = NextName();
      const bool loop = NextInt() != 0;
      const char* volume = ktStrTok(nullptr, " \t");  // optional: no error when missing
      PlayMusic(file, loop, volume ? EvalInt(volume) : 0);
    } else if (!ktStrICmp(t, "TrackGroup")) {
      ktTrackScriptGroup* g = new ktTrackScriptGroup;
      g->Load(reader);
      // Binding goes through the group's tracks, so Load has to fill them first.
      AddTrackGroup(g);
    } else if (!ktStrICmp(t, "LoadFont") || !ktStrICmp(t, "CreateFont")) {
      // accepted; fonts come from the device
    } else if (!ktStrICmp(t, "CropImage")) {
      // Built-in commands win over event script commands, which are tried last.
      CropImage(reader);
    } else if (!events.ParseCommand(t, reader)) {
      Log(kLogRed, "UI Command unknown:%s", t);
    }
    ReportParseError(reader);
  }
  // Bad lines are only logged, so the result is true even then.
  return true;
}

void ktUIMgr::Save(FILE* file) {
  if (!file) return;
  for (int i = 0; i < shaderFiles.count; ++i)
    fprintf(file, "Shader %s\r\n", shaderFiles[i].text ? shaderFiles[i].text : "");
  if (!root) return;
  for (int i = 0; i < root->children.count; ++i) {
    ktUIObject* child = root->children[i];
    // Init makes the hint window and root itself, so neither is written.
    if (child->name.text && !strcmp(child->name.text, "<HINT>")) continue;
    child->Save(file);
  }
}
