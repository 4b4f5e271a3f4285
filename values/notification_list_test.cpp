// Notification lists: which handlers a raise reaches, what an answering list answers, and
// what a handler receives.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "values/notification_list.h"

namespace {

using engine5::NotificationList;
using AnsweringList = NotificationList<bool(std::uint32_t)>;

// Drives notification lists with real handlers and checks who was called, with what, and what
// raise answered. Most answering tests use a Recorder, which owns a list and logs ids and
// arguments; the Registration given as user data leads the shared handler function back to its
// recorder and tells it how to behave. The other tests connect captureless lambdas that reach
// their state through the user data pointer. Two tests connect a handler in the middle of a raise
// to show that it waits for the next one.
enum class Behaviour { answerTrue, answerFalse, connectThenAnswerTrue };

struct Recorder;

// The user data of one handler. It points back at its recorder, which must therefore stay where it
// is while the list is in use.
struct Registration {
    Recorder* recorder;
    int id;
    Behaviour behaviour;
};

struct Recorder {
    AnsweringList list;
    std::vector<int> calls;
    std::vector<std::uint32_t> arguments;
    // Registrations live here so their addresses stay valid while handlers are added.
    std::vector<std::unique_ptr<Registration>> registrations;
    // Ids count from 0 in the order of connection, so the expected call lists read as positions in
    // the list.
    int nextId = 0;

    void add(Behaviour behaviour);
};

bool recordingHandler(std::uint32_t argument, void* userData) {
    Registration& registration = *static_cast<Registration*>(userData);
    Recorder& recorder = *registration.recorder;
    // Logged before the answer is chosen, so a handler that answers false still counts as called.
    recorder.calls.push_back(registration.id);
    recorder.arguments.push_back(argument);
    switch (registration.behaviour) {
        case Behaviour::answerFalse: return false;
        // The new handler only answers true and connects nothing itself, so each raise adds one
        // handler per connecting one.
        case Behaviour::connectThenAnswerTrue: recorder.add(Behaviour::answerTrue); return true;
        case Behaviour::answerTrue: break;
    }
    return true;
}

void Recorder::add(Behaviour behaviour) {
    // The registration is stored before connecting, since the list keeps only the raw pointer and
    // does not own what it points to.
    registrations.push_back(
        std::make_unique<Registration>(Registration{this, nextId++, behaviour}));
    list.connect(recordingHandler, registrations.back().get());
}

struct AnsweringCase {
    const char* name;
    std::vector<Behaviour> handlers;
    // Holds for both raises; only the handlers reached may differ between them.
    bool expectedAnswer;
    std::vector<int> expectedFirstRaise;
    std::vector<int> expectedSecondRaise;
};

TEST(AnsweringList, AnswersAndInvokedHandlers) {
    using B = Behaviour;
    const AnsweringCase cases[] = {
        {"no handler answers true", {}, true, {}, {}},
        {"true and true", {B::answerTrue, B::answerTrue}, true, {0, 1}, {0, 1}},
        {"false first stops before the second", {B::answerFalse, B::answerTrue}, false, {0}, {0}},
        {"false in the middle",
         {B::answerTrue, B::answerFalse, B::answerTrue},
         false,
         {0, 1},
         {0, 1}},
        {"true then false", {B::answerTrue, B::answerFalse}, false, {0, 1}, {0, 1}},
        // The handler connected during the first raise (id 2) takes part only from the
        // second raise on; the one connected during the second (id 3) not yet.
        {"handler connected during a raise",
         {B::connectThenAnswerTrue, B::answerTrue},
         true,
         {0, 1},
         {0, 1, 2}},
    };
    for (const AnsweringCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case starts the ids at 0 again and leaves no handlers from the
        // case before.
        Recorder recorder;
        for (Behaviour behaviour : c.handlers) recorder.add(behaviour);

        EXPECT_EQ(recorder.list.raise(7), c.expectedAnswer);
        EXPECT_EQ(recorder.calls, c.expectedFirstRaise);

        // Cleared so that the second raise is compared by itself; the handlers stay connected.
        recorder.calls.clear();
        EXPECT_EQ(recorder.list.raise(7), c.expectedAnswer);
        EXPECT_EQ(recorder.calls, c.expectedSecondRaise);
    }
}

TEST(AnsweringList, HandlerReceivesTheFullUnsignedArgument) {
    Recorder recorder;
    recorder.add(Behaviour::answerTrue);
    // The top bit is set: read as a signed 32-bit number this would be -16.
    recorder.list.raise(0xFFFFFFF0u);
    // ASSERT stops the test here, before an empty vector could be indexed below.
    ASSERT_EQ(recorder.arguments.size(), 1u);
    EXPECT_EQ(recorder.arguments[0], 0xFFFFFFF0u);
}

TEST(AnsweringList, HandlerWithoutArgumentGetsItsUserData) {
    NotificationList<bool()> list;
    int first = 0;
    int second = 0;
    // The counter goes up before the comparison: 1 < 2 answers true on the first raise, 2 < 2
    // false on the second.
    list.connect([](void* data) { return ++*static_cast<int*>(data) < 2; }, &first);
    list.connect([](void* data) { return ++*static_cast<int*>(data) > 0; }, &second);
    EXPECT_TRUE(list.raise());
    EXPECT_FALSE(list.raise());  // the first handler answers false on its second call
    EXPECT_EQ(first, 2);
    // Still 1, because the second raise stopped at the first handler.
    EXPECT_EQ(second, 1);
}

TEST(AnsweringList, ConnectReturnsAnEnabledRegistration) {
    NotificationList<bool()> list;
    // Taken by reference because a handler cannot be copied; the list owns it, so the reference is
    // good only while the list lives.
    auto& handler = list.connect([](void*) { return true; }, nullptr);
    EXPECT_TRUE(handler.enabled().read());
}

// Plain lists ignore answers and reach every handler, in registration order.
TEST(PlainList, StringArgumentReachesEveryHandlerInOrder) {
    NotificationList<void(const char*)> list;
    std::vector<std::string> seen;
    list.connect(
        [](const char* path, void* data) {
            // Copies the text, so what is recorded does not depend on the pointer after the call.
            static_cast<std::vector<std::string>*>(data)->push_back(std::string("a:") + path);
        },
        &seen);
    list.connect(
        [](const char* path, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(std::string("b:") + path);
        },
        &seen);
    list.raise("C:\\out\\x_1.txt");
    // An empty string is an argument like any other: both handlers still run and record just their
    // prefix.
    list.raise("");
    // Grouped by raise, not by handler: both handlers see the first string before either sees the
    // second.
    const std::vector<std::string> expected = {"a:C:\\out\\x_1.txt", "b:C:\\out\\x_1.txt",
                                               "a:", "b:"};
    EXPECT_EQ(seen, expected);
}

TEST(PlainList, HandlerConnectedDuringARaiseWaitsForTheNextOne) {
    // List and counters share one struct so that a handler can reach the list it is called from
    // through its user data.
    struct State {
        NotificationList<void()> list;
        int connectorCalls = 0;
        int lateCalls = 0;
    } state;
    state.list.connect(
        [](void* data) {
            State& s = *static_cast<State*>(data);
            // The old count is compared, so only the first call connects, and there is one late
            // handler however often the list is raised.
            if (s.connectorCalls++ == 0)
                s.list.connect([](void* late) { ++static_cast<State*>(late)->lateCalls; }, &s);
        },
        &state);
    state.list.raise();
    EXPECT_EQ(state.lateCalls, 0);
    state.list.raise();
    EXPECT_EQ(state.connectorCalls, 2);
    // The late handler ran in the second raise alone; 2 would mean the first raise had reached it
    // too.
    EXPECT_EQ(state.lateCalls, 1);
}

}  // namespace
