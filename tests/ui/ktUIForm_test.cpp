// Forms: dragging by the caption bar and resizing by the border through real messages, the
// close button closing the form after the dispatch, icons and captions from scripts, clones
// and what Save writes.
#include "ui/ktUIForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/messages.h"
#include "tests/ui/UITestKit.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/ktUIWatch.h"

namespace {

class Form : public WidgetTest {
 protected:
  void Msg(UINT msg, int x, int y, WPARAM w = 0) { mgr->OnMessage(nullptr, msg, w, XY(x, y)); }
  // A form at (100, 100), 100 x 50: caption bar 101..117, close button x 185..197.
  ktUIForm* MakeForm(const std::string& lines = "", const char* name = "F") {
    std::string text = "Object Form\n{\nName " + std::string(name) + "\nRectWH 100 100 100 50\n" + lines + "}\n";
    ktReader r(text.data());
    r.name = "form.ui";
    mgr->LoadScript(&r);
    return dynamic_cast<ktUIForm*>(mgr->FindByName(name));
  }
};

TEST_F(Form, CaptionDragsAndTheBorderResizes) {
  ktUIForm* f = MakeForm();
  ASSERT_NE(f, nullptr);
  Msg(WM_MOUSEMOVE, 150, 108);
  EXPECT_EQ(mgr->hover, f) << "the caption bar does not take the hover";
  Msg(WM_LBUTTONDOWN, 150, 108);
  Msg(WM_MOUSEMOVE, 160, 118, MK_LBUTTON);
  Msg(WM_LBUTTONUP, 160, 118);
  EXPECT_EQ(f->rect.left, 110);
  EXPECT_EQ(f->rect.top, 110);

  // The dispatch's hover search stops at the inner rect, so the border band is tried on the
  // window itself.
  f->SetMouseOver(true);
  f->OnMessage(nullptr, WM_LBUTTONDOWN, 0, XY(110, 140));
  EXPECT_TRUE(f->flags2 & kUIResizing);
  EXPECT_FALSE(f->IsDragging());
}

TEST_F(Form, CloseButtonClosesAfterTheDispatch) {
  ktUIForm* f = MakeForm();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->CloseButton->GetScreenRect().right, 197);
  // The close button's click reports whether the form is still there after it asked to close.
  struct Probe {
    ktUIMgr* mgr;
    ktUIForm* form;
    int closes = 0;
    bool aliveAfterClose = false;
    void Closed(ktUIWin*) { ++closes; }
    void Click(ktUIWin* w) {
      form->Close(w);
      aliveAfterClose = mgr->FindByName("F") == form;
    }
  } probe{mgr, f};
  f->CloseButton->ClickCall.Bind<Probe, &Probe::Click>(&probe);
  f->CloseCall.Bind<Probe, &Probe::Closed>(&probe);
  ktUIWatch watch(mgr, f);
  Msg(WM_MOUSEMOVE, 190, 108);
  Msg(WM_LBUTTONDOWN, 190, 108);
  EXPECT_TRUE(watch.Alive());
  Msg(WM_LBUTTONUP, 190, 108);
  EXPECT_TRUE(probe.aliveAfterClose) << "alive inside the click";
  EXPECT_EQ(probe.closes, 1) << "OnClose ran";
  EXPECT_FALSE(watch.Alive()) << "deleted after the dispatch";
  EXPECT_EQ(mgr->FindByName("F"), nullptr);
}

TEST_F(Form, IconsCaptionsClonesAndSave) {
  AddImage(mgr, "a.png", 1, 1, {0xFFFFFFFF});
  AddImage(mgr, "b.png", 2, 1, {0xFFFFFFFF, 0xFF000000});
  ktUIForm* f = MakeForm("Icon a.png\nIcon b.png\nCaption \"Hello world\"\n");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->Icon, nullptr);
  EXPECT_EQ(std::string(f->Icon->imageName.text), "a.png") << "the second Icon changes nothing";
  EXPECT_EQ(f->Icon->GetWidth(), 14) << "caption height less its border";
  EXPECT_EQ(f->Icon->GetScreenRect().left, f->Caption->innerRect.left);
  EXPECT_EQ(std::string(f->Caption->GetText()), "Hello world");
  EXPECT_EQ(f->Caption->children.count, 2) << "close button and icon";

  ktUIWin* c = f->Clone();
  auto* clone = dynamic_cast<ktUIForm*>(c);
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone->Icon, nullptr) << "a clone keeps its icon";
  EXPECT_EQ(std::string(clone->Icon->imageName.text), "a.png");
  EXPECT_EQ(std::string(clone->Caption->GetText()), "Hello world");
  EXPECT_EQ(clone->children[clone->children.count - 1], clone->Caption);
  delete c;

  // "Param Icon" before any icon: one is made and loads the block; a later Icon line stays out.
  ktUIForm* g = MakeForm("Param Icon\n{\nWidth 5\n}\nIcon b.png\nIcon\n", "G");
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->Icon, nullptr);
  EXPECT_EQ(g->Icon->GetWidth(), 5);
  EXPECT_EQ(g->Icon->imageHandle, 0u);

  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  f->Save(file);
  std::string s(size_t(ftell(file)), '\0');
  rewind(file);
  s.resize(fread(&s[0], 1, s.size(), file));
  fclose(file);
  EXPECT_EQ(s.rfind("Object Form\r\n{\r\n", 0), 0u);
  EXPECT_NE(s.find("Param Caption\r\n{\r\n"), std::string::npos);
  EXPECT_EQ(s.find("Icon"), std::string::npos) << "the icon is not written";
  EXPECT_EQ(s.find("Object Button"), std::string::npos);
}

}  // namespace
