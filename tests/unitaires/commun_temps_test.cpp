// Waiting through the runtime on a manual clock: nothing ends before its
// time, every wait ends once, and a stopped runtime leaves nothing behind.
#include "commun/runtime.hpp"
#include "memoire/temps_manuel.hpp"

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;

constexpr auto filet = 30s;

// Starts one wait of `duree`; the future gets what it ended with.
std::future<bool> attendre(Runtime& runtime, std::chrono::milliseconds duree)
{
    auto promesse = std::make_shared<std::promise<bool>>();
    auto avenir = promesse->get_future();
    asio::co_spawn(
        runtime.contexte(),
        [&runtime, duree]() -> asio::awaitable<bool> {
            const bool arrivee = co_await runtime.attendre(duree);
            co_return arrivee;
        },
        [promesse](const std::exception_ptr&, bool arrivee) { promesse->set_value(arrivee); });
    return avenir;
}

TEST(TempsDuRuntime, AWaitEndsOnlyOnceItsTimeHasComeByTheClock)
{
    memoire::TempsManuel temps;
    Runtime runtime{temps, 2, 1};

    EXPECT_TRUE(attendre(runtime, 0ms).get()) << "nothing to wait for";
    auto minute = attendre(runtime, 60s);
    ASSERT_TRUE(temps.attendre_des_attentes(1, filet));
    temps.avancer(59'999ms);
    EXPECT_EQ(minute.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(temps.en_attente(), 1U);
    temps.avancer(1ms);
    EXPECT_TRUE(minute.get());
    EXPECT_EQ(temps.maintenant(), HorlogeStable::time_point{} + 60s);
    EXPECT_EQ(temps.heure() - temps.maintenant().time_since_epoch(),
              std::chrono::system_clock::time_point{} + std::chrono::seconds(1'767'225'600));
}

TEST(TempsDuRuntime, TheFirstOfTwoRacingWaitsCancelsTheOther)
{
    using namespace asio::experimental::awaitable_operators;
    memoire::TempsManuel temps;
    Runtime runtime{temps, 2, 1};
    std::promise<std::size_t> gagnant;
    asio::co_spawn(
        runtime.contexte(),
        [&runtime]() -> asio::awaitable<std::size_t> {
            const auto issue = co_await (runtime.attendre(5s) || runtime.attendre(1h));
            co_return issue.index();
        },
        [&gagnant](const std::exception_ptr&, std::size_t i) { gagnant.set_value(i); });
    ASSERT_TRUE(temps.attendre_des_attentes(2, filet));

    temps.avancer(5s);

    auto fin = gagnant.get_future();
    ASSERT_EQ(fin.wait_for(filet), std::future_status::ready) << "the hour-long wait was not cancelled";
    EXPECT_EQ(fin.get(), 0U);
    temps.avancer(1h); // the cancelled wait's turn: it finds nothing left to end
}

TEST(TempsDuRuntime, AStoppedRuntimeDropsItsWaitsAndTheClockOutlivesIt)
{
    memoire::TempsManuel temps;
    std::future<bool> attente;
    {
        Runtime runtime{temps, 1, 1};
        attente = attendre(runtime, 10s);
        ASSERT_TRUE(temps.attendre_des_attentes(1, filet));
        runtime.arreter();
    }
    temps.avancer(10s); // would touch the runtime, were anything of it still held
    // The task was dropped unrun: its promise went with it.
    EXPECT_THROW(attente.get(), std::future_error);
}

} // namespace
} // namespace quillmoor
