// A scripted filter graph for tests of the engine's video code: registered with
// ktdshow::SetGraphFactory (MakeFake), it records every call as text in g_calls and answers from
// g_script. NoGraph is a factory that makes nothing. FakeGraphTest is a test whose every graph
// is scripted.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/dshow/dshow.h"

namespace fakegraph {

// Every call the engine makes on the scripted graphs, as text, in order.
inline std::vector<std::string> g_calls;
inline int g_graphsMade = 0;

struct Script {
  std::deque<LONG> events;
  HRESULT render = S_OK, run = S_OK, seek = S_OK, readPositions = S_OK;
  LONGLONG current = 0, stop = 0;
};
inline Script g_script;
// When set, its text is recorded beside each graph's end: the state of the world at that moment.
inline std::string (*g_goneNote)() = nullptr;

inline std::string Call(const char* what, long long a = 0, long long b = 0, long long c = 0,
                 long long d = 0) {
  return std::string(what) + "(" + std::to_string(a) + "," + std::to_string(b) + "," +
         std::to_string(c) + "," + std::to_string(d) + ")";
}

class FakeGraph : public IGraphBuilder,
                  public IMediaControl,
                  public IMediaEventEx,
                  public IMediaSeeking,
                  public IVideoWindow,
                  public IBasicVideo,
                  public IBasicAudio {
 public:
  explicit FakeGraph(int id) : id_(id) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IGraphBuilder)) *out = static_cast<IGraphBuilder*>(this);
    else if (IsEqualGUID(iid, IID_IMediaControl)) *out = static_cast<IMediaControl*>(this);
    else if (IsEqualGUID(iid, IID_IMediaEventEx)) *out = static_cast<IMediaEventEx*>(this);
    else if (IsEqualGUID(iid, IID_IMediaSeeking)) *out = static_cast<IMediaSeeking*>(this);
    else if (IsEqualGUID(iid, IID_IVideoWindow)) *out = static_cast<IVideoWindow*>(this);
    else if (IsEqualGUID(iid, IID_IBasicVideo)) *out = static_cast<IBasicVideo*>(this);
    else if (IsEqualGUID(iid, IID_IBasicAudio)) *out = static_cast<IBasicAudio*>(this);
    else return E_NOINTERFACE;
    ++refs_;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  // One Release serves every interface, so which one is released cannot be told apart here:
  // only the graph's end is recorded.
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      g_calls.push_back(Call("GraphGone", id_) + (g_goneNote ? g_goneNote() : ""));
      delete this;
    }
    return left;
  }
  HRESULT RenderFile(LPCWSTR file, LPCWSTR list) override {
    g_calls.push_back("RenderFile " + ktwin32::WideToAnsi(file) + " graph " + std::to_string(id_));
    return g_script.render;
  }
  HRESULT Run() override {
    g_calls.push_back(Call("Run", id_));
    return g_script.run;
  }
  HRESULT Stop() override {
    g_calls.push_back(Call("Stop"));
    return S_OK;
  }
  HRESULT GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG timeout) override {
    if (g_script.events.empty()) return E_ABORT;
    *code = g_script.events.front();
    g_script.events.pop_front();
    return S_OK;
  }
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT SetNotifyWindow(OAHWND w, LONG msg, LONG_PTR data) override {
    g_calls.push_back(Call("SetNotifyWindow", w != 0, msg, data));
    return S_OK;
  }
  HRESULT GetCurrentPosition(LONGLONG* p) override {
    if (FAILED(g_script.readPositions)) return g_script.readPositions;  // nothing written
    *p = g_script.current;
    return S_OK;
  }
  HRESULT GetStopPosition(LONGLONG* p) override {
    if (FAILED(g_script.readPositions)) return g_script.readPositions;
    *p = g_script.stop;
    return S_OK;
  }
  HRESULT SetPositions(LONGLONG* cur, DWORD cf, LONGLONG* stop, DWORD sf) override {
    g_calls.push_back(Call("SetPositions", *cur, cf, *stop, sf));
    return g_script.seek;
  }
  HRESULT put_Owner(OAHWND o) override {
    g_calls.push_back(Call("put_Owner", o != 0));
    return S_OK;
  }
  HRESULT put_Visible(LONG v) override {
    g_calls.push_back(Call("put_Visible", v));
    return S_OK;
  }
  HRESULT put_AutoShow(LONG v) override {
    g_calls.push_back(Call("put_AutoShow", v));
    return S_OK;
  }
  HRESULT put_WindowStyle(LONG v) override {
    g_calls.push_back(Call("put_WindowStyle", v));
    return S_OK;
  }
  HRESULT put_WindowState(LONG v) override {
    g_calls.push_back(Call("put_WindowState", v));
    return S_OK;
  }
  HRESULT SetWindowPosition(LONG l, LONG t, LONG w, LONG h) override {
    g_calls.push_back(Call("SetWindowPosition", l, t, w, h));
    return S_OK;
  }
  HRESULT put_Volume(LONG v) override {
    g_calls.push_back(Call("put_Volume", v));
    return S_OK;
  }

 private:
  ~FakeGraph() override = default;
  int id_;
  ULONG refs_ = 1;
};

inline HRESULT MakeFake(REFCLSID, REFIID iid, void** out) {
  FakeGraph* g = new FakeGraph(++g_graphsMade);
  HRESULT hr = g->QueryInterface(iid, out);
  g->Release();
  return hr;
}

inline HRESULT NoGraph(REFCLSID, REFIID, void** out) { return E_FAIL; }

// The calls since the mark, for comparing with an expected list.
struct Calls {
  size_t mark = g_calls.size();
  std::vector<std::string> Since() const {
    return std::vector<std::string>(g_calls.begin() + long(mark), g_calls.end());
  }
};

inline std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (auto& x : v) s += x + "; ";
  return s;
}

// COM started and MakeFake the graph factory for each test, with no call recorded, no graph
// made and the default script; the factory and COM undone afterwards.
class FakeGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    ktdshow::SetGraphFactory(MakeFake);
    g_calls.clear();
    g_graphsMade = 0;
    g_script = Script();
  }
  void TearDown() override {
    ktdshow::SetGraphFactory(nullptr);
    CoUninitialize();
  }
};

}  // namespace fakegraph
