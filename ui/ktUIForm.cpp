#include "ui/ktUIForm.h"

#include <cstdio>

#include "render/ktRDevice.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIMgr.h"

namespace {

const char kCross[] = "........" ".#....#." "..#..#.." "...##..." "...##..." "..#..#.." ".#....#." "........";

}  // namespace

ktUIWin* CreateUIForm(ktUIMgr* owner) { return new ktUIForm(owner); }

ktUIForm::ktUIForm(ktUIMgr* owner) : ktUIComposite(owner) {
  RegisterMaskImage(owner, "IMG_CLOSE", kCross, 8, 8);
  flags |= kUINotify | kUIFocusable | kUIDrag;
  flags2 |= kUIResize;
  bevel = kBevelRaise;

  Caption = new ktUIPanel(owner);
  const uint32_t dark = g_RDevice.MakeColor(0, 0, 150, 255), light = g_RDevice.MakeColor(0, 100, 250, 255);
  const uint32_t colours[4] = {dark, dark, light, light};
  Caption->SetColor4(colours);
  Caption->SetAlign(kAlignTop);
  Caption->SetHeight(16);
  Caption->SetNotify(false);
  Caption->borderWidth = 2;
  Caption->SetTextColor(0xFFFFFFFF);
  AddChild(Caption);

  CloseButton = new ktUIButton(owner);
  CloseButton->SetImage("IMG_CLOSE");
  CloseButton->SetRectWH(0, 0, 12, 14);
  CloseButton->panelFlags |= kDrawBorder;
  CloseButton->SetColor(g_RDevice.MakeColor(0, 0, 0, 255));
  CloseButton->SetImageWH(8, 8);
  CloseButton->SetImageAlign(kAlignCenter, kAlignCenter);
  CloseButton->style = ktUIButton::kStyleFlat;
  CloseButton->SetAlign(kAlignRight);
  CloseButton->ClickCall.Bind<ktUIForm, &ktUIForm::Close>(this);
  Caption->AddChild(CloseButton);
}

void ktUIForm::SetIcon(const char* image) {
  if (Icon) return;
  Icon = new ktUIImage(owner);
  Icon->SetWidth(Caption->GetHeight() - Caption->borderWidth);
  Icon->SetAlign(kAlignLeft);
  Icon->SetImage(image ? image : "");
  Icon->SetNotify(false);
  Caption->AddChild(Icon);
}

void ktUIForm::SetCaption(const char* text) { Caption->SetText(text); }

void ktUIForm::Close(ktUIWin*) {
  // Queued: the form is deleted after the message being handled, never inside its own click.
  if (owner) owner->CloseWindow(this);
}

// --- Script ---

defUIPartTable ktUIForm::Parts() {
  // The caption bar is the form's child; the icon and the close button are the caption bar's.
  // The icon is made on demand: by its "Param" block, or by a copy of a form that has one.
  static const defUIPart kParts[] = {
      {"Caption", PartOf<&ktUIForm::Caption>},
      {"Icon", PartOf<&ktUIForm::Icon>, kPartNested, [](ktUIWin& form) { static_cast<ktUIForm&>(form).SetIcon(""); }},
      {"Close", PartOf<&ktUIForm::CloseButton>, kPartNested},
  };
  return kParts;
}

int ktUIForm::ParseCommand(char* token) {
  static const defKeywordOf<ktUIForm> kKeywords[] = {
      {"Icon", 1, [](ktUIForm& f) { f.SetIcon(NextName()); }},
      // The caption bar's own "Text": the rest of the line, its quotes dropped.
      {"Caption", 2, [](ktUIForm& f) {
         static char text[] = "Text";
         f.Caption->ParseCommand(text);
       }},
  };
  if (const int id = RunKeyword(*this, token, kKeywords)) return id;
  return ktUIPanel::ParseCommand(token);
}

// --- Copies ---

void ktUIForm::CopyFrom(const ktUIWin& src) {
  ktUIPanel::CopyFrom(src);
  CopyParts(this, src, Parts());
}

void ktUIForm::CopyExtraChildren(const ktUIForm& src) {
  CopyChildrenAroundParts(this, src, Parts(), false);
}
