// Reading the page's unread reports (1, 20 and 200 chats) into a chat list by the reading rule,
// beside a bare parse of the same text with the JSON library: the floor. Building a record from
// a text also pauses for pending events by design; that pause is measured on its own, as the
// building with it beside the building without it.

#include "bench/sidebyside.h"
#include "bench/unreadreports.h"
#include "report/chatrecords.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A chat list built like the page's, everything but the pause.
class UnpausedChatList : public TChatList
{
protected:
    void pauseForPendingEvents() override {}
};

void BM_ReadUnreadReport(benchmark::State &state)
{
    const int chats = static_cast<int>(state.range(0));
    const QString text = unreadReport(chats).result;
    const std::string utf8 = text.toStdString();
    SideBySide sideBySide(state);
    for (auto _ : state) {
        sideBySide.measure([&] { benchmark::DoNotOptimize(OrderedJson::parse(utf8)); },
                           [&] {
                               const auto list = TClassPadrao::Create<UnpausedChatList>(text);
                               if (static_cast<int>(list->result.size()) != chats)
                                   state.SkipWithError("the report was not read whole");
                           });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_BuildWithPause(benchmark::State &state)
{
    const QString text = unreadReport(1).result;
    SideBySide sideBySide(state);
    for (auto _ : state) {
        sideBySide.measure(
            [&] { benchmark::DoNotOptimize(TClassPadrao::Create<UnpausedChatList>(text)); },
            [&] { benchmark::DoNotOptimize(TClassPadrao::Create<TChatList>(text)); });
    }
}

} // namespace

BENCHMARK(BM_ReadUnreadReport)
    ->Arg(1)
    ->Arg(20)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_BuildWithPause)->Unit(benchmark::kMillisecond)->UseManualTime();
