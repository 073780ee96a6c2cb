#include "platform/system/background_exchanges.h"

#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

constexpr int kSlots = 8;

struct Slot {
    bool busy = false;  // started and not yet taken
    bool done = false;
    HttpAnswer answer;
};

std::mutex gLock;
Slot gSlots[kSlots];

}  // namespace

int StartHttpExchange(const HttpRequest& request) {
    int id = -1;
    {
        std::lock_guard<std::mutex> hold(gLock);
        for (int i = 0; i < kSlots && id < 0; ++i) {
            if (!gSlots[i].busy)
                id = i;
        }
        if (id < 0)
            return -1;
        gSlots[id] = Slot{true, false, {}};
    }
    // Detached: a program that ends while an exchange is under way does not
    // wait for it (what it was sending is still on the disk to send again).
    try {
        std::thread([request, id] {
            HttpAnswer answer;
            PerformHttpExchange(request, answer);
            std::lock_guard<std::mutex> hold(gLock);
            gSlots[id].answer = std::move(answer);
            gSlots[id].done = true;
        }).detach();
    } catch (const std::system_error& error) {
        std::lock_guard<std::mutex> hold(gLock);
        gSlots[id].answer.error = std::string("no thread for the exchange: ") + error.what();
        gSlots[id].done = true;
    }
    return id;
}

bool TakeHttpAnswer(int id, HttpAnswer& answer) {
    if (id < 0 || id >= kSlots)
        return false;
    std::lock_guard<std::mutex> hold(gLock);
    Slot& slot = gSlots[id];
    if (!slot.busy || !slot.done)
        return false;
    answer = std::move(slot.answer);
    slot = Slot{};
    return true;
}
