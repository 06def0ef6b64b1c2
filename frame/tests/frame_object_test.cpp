// The Frame object in the test's process: one object for every client, the module lock and the running
// object table, its members' answers and records, its events, and the safety it claims.
#include "frame/tests/frame_test_support.h"

#include "frame/parts/frame_event_sink.h"
#include "frame/program/frame_app.h"
#include "platform/com/running_objects.h"
#include "platform/ui/control_hosting.h"

namespace {

// Looks up the text the frame gives for an error code. If the lookup fails, this shows as a test
// failure and returns an empty string.
QString descriptionOf(CFrame* frame, HRESULT code)
{
    QString description;
    EXPECT_EQ(frame->ErrorDescription(code, &description), S_OK);
    return description;
}

} // namespace

TEST_F(FrameTest, EveryClientGetsTheOneFrameAndNoneMayAggregateIt)
{
    ASSERT_EQ(createFrame(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CreateFrameClassFactory(frame, factory.put()), S_OK);
    ComPtr<IUnknown> first, second, aggregated;
    // Both creations ask for different interfaces, yet they must reach the same IUnknown identity,
    // so the factory hands out the one existing frame. An outer object is refused with
    // CLASS_E_NOAGGREGATION.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, first.putVoid()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IVYKCommandLine::iid, second.putVoid()), S_OK);
    ComPtr<IUnknown> secondIdentity;
    ASSERT_EQ(second->QueryInterface(IID_IUnknown, secondIdentity.putVoid()), S_OK);
    EXPECT_EQ(first.get(), secondIdentity.get());
    EXPECT_EQ(factory->CreateInstance(first.get(), IID_IUnknown, aggregated.putVoid()),
              CLASS_E_NOAGGREGATION);
}

TEST_F(FrameTest, ReferencesAreTheModuleLockAndTheShownWindowHoldsOne)
{
    ASSERT_EQ(createFrame(), S_OK);
    EXPECT_TRUE(frame->IsInRunningObjectTable());
    EXPECT_EQ(module.locks, 2u); // the running object table's and the Quorrel client's
    ComPtr<IVYKCommandLine> client;
    ASSERT_EQ(frame->QueryInterface(IVYKCommandLine::iid, client.putVoid()), S_OK);
    // Each interface handed out adds one module lock: 2 + 1 = 3.
    EXPECT_EQ(module.locks, 3u);

    window().CloseFrame(); // hidden: the running object table and the released client let go
    // 3 - 2 = 1: the lock left is the one held by `client` itself.
    EXPECT_EQ(module.locks, 1u);
    client.reset(); // the last reference of a hidden frame ends the program
    EXPECT_EQ(module.reachedZero, 1);

    // The hidden frame still answers. A command line puts it back on screen and back in the
    // running object table, where GetActiveObject finds it by CLSID_Frame.
    ASSERT_EQ(frame->QueryInterface(IVYKCommandLine::iid, client.putVoid()), S_OK);
    EXPECT_EQ(client->put_CommandLine(QString()), S_OK); // shows the window again
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(frame->IsInRunningObjectTable());
    ComPtr<IUnknown> active;
    EXPECT_EQ(GetActiveObject(CLSID_Frame, nullptr, active.put()), S_OK);
}

TEST_F(FrameTest, MembersAnswerAndRecordTheirFailures)
{
    // The frame is created with the Quorrel fake unregistered, and get_Hyperlink below then
    // answers VYK_E_FRAME_QUORREL_REQUIRED.
    frame_fakes::fakeScript(frame_fakes::FakeKind::Quorrel).registered = false;
    ASSERT_EQ(createFrame(), S_OK);
    ComPtr<IDispatch> panel;
    EXPECT_EQ(frame->get_PlayerPanel(panel.put()), S_OK);
    EXPECT_TRUE(panel);
    // No recorder is available here, so both asking for its panel and showing it return
    // VYK_E_FRAME_NO_RECORDER.
    EXPECT_EQ(frame->get_RecorderPanel(panel.put()), VYK_E_FRAME_NO_RECORDER);

    EXPECT_EQ(frame->put_VisiblePanel(PanelRecorder), VYK_E_FRAME_NO_RECORDER);
    EXPECT_EQ(descriptionOf(frame, VYK_E_FRAME_NO_RECORDER),
              QStringLiteral("VYK Kerrowan is not installed."));
    EXPECT_EQ(frame->put_VisiblePanel(PanelPlayer), S_OK);
    // 2 is rejected with E_INVALIDARG, and neither refusal changes the panel: PanelPlayer is still
    // shown.
    EXPECT_EQ(frame->put_VisiblePanel(2), E_INVALIDARG);
    short shown = -1;
    EXPECT_EQ(frame->get_VisiblePanel(&shown), S_OK);
    EXPECT_EQ(shown, PanelPlayer);

    QString link;
    EXPECT_EQ(frame->get_Hyperlink(2, &link), VYK_E_FRAME_QUORREL_REQUIRED);
    // The box count is taken before the bad command line, so only a box it causes is counted.
    const std::size_t boxes = ui.boxes().size();
    EXPECT_EQ(frame->put_CommandLine(QStringLiteral("-zzz")), VYK_E_FRAME_LINK_INCOMPLETE);
    EXPECT_EQ(descriptionOf(frame, VYK_E_FRAME_LINK_INCOMPLETE),
              QStringLiteral("Hyperlink does not contain required parameters.\n-zzz"));
    // The window shows the refusal once the caller has its answer, not while it waits.
    EXPECT_EQ(ui.boxes().size(), boxes);
    ASSERT_TRUE(processEventsUntil([&] { return ui.boxes().size() > boxes; }));
    // The box adds the error code in hexadecimal after the description text.
    EXPECT_EQ(ui.boxes().back().text,
              QStringLiteral("Hyperlink does not contain required parameters.\n-zzz (0xe001a005)"));
    // -embedding is accepted, and the frame then reports a nonzero window handle.
    EXPECT_EQ(frame->put_CommandLine(QStringLiteral("-embedding")), S_OK);
    LONG window = 0;
    EXPECT_EQ(frame->get_Window(&window), S_OK);
    EXPECT_NE(window, 0);
}

TEST_F(FrameTest, AlwaysOnTopFiresOnlyOnAChange)
{
    ASSERT_EQ(createFrame(), S_OK);
    // The first argument of each event is converted to VT_I4, so the recorded pairs compare as
    // plain integers.
    std::vector<std::pair<DISPID, LONG>> events;
    SinkConnection sink;
    ASSERT_EQ(sink.Connect(frame->identity(), _DVykFrameEvents::iid,
                           [&](DISPID dispid, const std::vector<Variant>& args) {
                               Variant value = args.at(0);
                               value.changeType(VT_I4);
                               events.emplace_back(dispid, value.lVal());
                           }),
              S_OK);
    // Any nonzero value counts as on: 5 reads back as 1, and setting 1 again is no change. Setting
    // 0 is a change, so exactly two events arrive, carrying 1 and then 0.
    EXPECT_EQ(frame->put_AlwaysOnTop(5), S_OK);
    LONG onTop = 0;
    EXPECT_EQ(frame->get_AlwaysOnTop(&onTop), S_OK);
    EXPECT_EQ(onTop, 1);
    EXPECT_EQ(frame->put_AlwaysOnTop(1), S_OK);
    EXPECT_EQ(frame->put_AlwaysOnTop(0), S_OK);
    // The events are not seen at once, so the test runs the event loop until both have arrived.
    ASSERT_TRUE(processEventsUntil([&] { return events.size() >= 2; }));
    const std::vector<std::pair<DISPID, LONG>> expected = {{DISPID_FRAMEEVENTS_ALWAYSONTOPCHANGED, 1},
                                                           {DISPID_FRAMEEVENTS_ALWAYSONTOPCHANGED, 0}};
    EXPECT_EQ(events, expected);
    sink.Disconnect();
}

TEST_F(FrameTest, TheFrameClaimsNoSafetyForUntrustedCallers)
{
    ASSERT_EQ(createFrame(), S_OK);
    DWORD supported = 99, enabled = 99;
    // Both masks start at 99 and must come back as 0, so the frame claims no safety option for its
    // dispatch interface. It refuses to enable one with E_FAIL and answers E_NOINTERFACE for
    // IVykControl.
    EXPECT_EQ(frame->GetInterfaceSafetyOptions(IVykFrameDispatch::iid, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(frame->SetInterfaceSafetyOptions(IVykFrameDispatch::iid, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                               INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              E_FAIL);
    EXPECT_EQ(frame->GetInterfaceSafetyOptions(IVykControl::iid, &supported, &enabled), E_NOINTERFACE);
}
