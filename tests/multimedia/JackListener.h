#pragma once
// A JACK client of the test that hears what the program plays on the
// default JACK server (support/JackDummyServer.h): the first two audio
// outputs of every other client but the server's are connected to its two
// inputs as they appear (connectNew, asked often from the test's thread),
// and what its left input hears is taken as the clock music of
// MusicFiles.h: every `stride`th sample, when it was heard on the steady
// clock (its cycle's start and its place in the cycle), its frame on the
// server's count and the time in the music it tells (-1: silence; other
// music tells some time). When the server reported a cycle missed (an
// xrun) is kept too. Heard on JACK's process thread, read on the test's.

#include "support/MusicFiles.h"
#include "support/TimeBounds.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Multimedia {
namespace test {

class JackListener {
public:
    using Clock = std::chrono::steady_clock;
    struct Heard {
        Clock::time_point at;
        std::uint64_t frame;
        double musicMs; // -1: silence
    };
    static const jack_nframes_t stride = 16;

    JackListener() : ears_(std::make_shared<Ears>())
    {
        Ears& ears = *ears_;
        ears.client = openWithin(serverPatience);
        if (!ears.client)
            throw std::runtime_error("the listener cannot reach the JACK server");
        ears.inputs[0] = jack_port_register(ears.client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ears.inputs[1] = jack_port_register(ears.client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ears.rate = jack_get_sample_rate(ears.client);
        jack_set_process_callback(ears.client, &JackListener::process, &ears);
        jack_set_xrun_callback(ears.client, &JackListener::xrun, &ears);
        if (!ears.inputs[0] || !ears.inputs[1] || jack_activate(ears.client) != 0) {
            close(serverPatience);
            throw std::runtime_error("the listener cannot listen");
        }
    }
    ~JackListener() { close(serverPatience); }
    JackListener(const JackListener&) = delete;
    JackListener& operator=(const JackListener&) = delete;

    double rate() const { return ears_->rate; }

    void connectNew()
    {
        Ears& ears = *ears_;
        const char** ports = jack_get_ports(ears.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        if (!ports)
            return;
        const std::string own = std::string(jack_get_client_name(ears.client)) + ":";
        std::string client;
        int place = 0;
        for (const char** port = ports; *port; ++port) {
            const std::string name = *port;
            const std::string owner = name.substr(0, name.find(':') + 1);
            if (owner == own || owner == "system:")
                continue;
            place = owner == client ? place + 1 : 0;
            client = owner;
            if (place < 2 && !jack_port_connected_to(ears.inputs[place], name.c_str()))
                jack_connect(ears.client, name.c_str(), jack_port_name(ears.inputs[place]));
        }
        jack_free(ports);
    }

    std::vector<Heard> heard() const
    {
        std::lock_guard<std::mutex> lock(ears_->mutex);
        return ears_->heard;
    }
    bool heardSound() const
    {
        std::lock_guard<std::mutex> lock(ears_->mutex);
        return std::any_of(ears_->heard.begin(), ears_->heard.end(), [](const Heard& h) { return h.musicMs >= 0.0; });
    }

    std::vector<Clock::time_point> xruns() const
    {
        std::lock_guard<std::mutex> lock(ears_->mutex);
        return ears_->xruns;
    }

private:
    // How long the server's answers may take.
    static constexpr std::chrono::seconds serverPatience = kestrel::test::scaled(std::chrono::seconds(10));

    // A client of the default server, or null; a JACK that does not answer
    // (its state for the whole machine stuck) fails the test, never hangs
    // it: the open then goes on alone and touches only what it shares with
    // no one.
    static jack_client_t* openWithin(std::chrono::seconds patience)
    {
        auto opened = std::make_shared<std::promise<jack_client_t*>>();
        std::future<jack_client_t*> client = opened->get_future();
        std::thread([opened] {
            opened->set_value(jack_client_open("lumivista-test-ears", JackNoStartServer, nullptr));
        }).detach();
        if (client.wait_for(patience) != std::future_status::ready)
            throw std::runtime_error("the JACK server did not answer the listener within " +
                                     std::to_string(patience.count()) + " s");
        return client.get();
    }

    static int xrun(void* self)
    {
        auto& ears = *static_cast<Ears*>(self);
        std::lock_guard<std::mutex> lock(ears.mutex);
        ears.xruns.push_back(Clock::now());
        return 0;
    }
    static int process(jack_nframes_t frames, void* self)
    {
        auto& ears = *static_cast<Ears*>(self);
        const Clock::time_point cycle = Clock::now();
        const auto* left = static_cast<const float*>(jack_port_get_buffer(ears.inputs[0], frames));
        std::lock_guard<std::mutex> lock(ears.mutex);
        // The server's count may stand still for a cycle that came late:
        // then it goes on from the cycle before.
        const std::uint64_t first = std::max<std::uint64_t>(ears.next, jack_last_frame_time(ears.client));
        for (jack_nframes_t i = 0; i < frames; i += stride) {
            const auto offset = std::chrono::duration<double>(double(i) / ears.rate);
            ears.heard.push_back(Heard{cycle + std::chrono::duration_cast<Clock::duration>(offset), first + i,
                                       kestrel::test::clock_file_ms(left[i])});
        }
        ears.next = first + frames;
        return 0;
    }

    // What JACK's threads use: it outlives the listener until the client is
    // closed, which may never be.
    struct Ears {
        jack_client_t* client = nullptr;
        jack_port_t* inputs[2] = {nullptr, nullptr};
        double rate = 0.0;
        std::mutex mutex;
        std::vector<Heard> heard;
        std::uint64_t next = 0; // the frame after the last cycle's
        std::vector<Clock::time_point> xruns;
    };

    // libjack's close has been seen to wait forever on a lock of its own
    // (a loaded machine): it goes on alone, holding what the callbacks
    // use, and the test goes on after `patience`.
    void close(std::chrono::seconds patience)
    {
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> done = closed->get_future();
        std::thread([ears = ears_, closed] {
            jack_client_close(ears->client);
            closed->set_value();
        }).detach();
        done.wait_for(patience);
    }

    const std::shared_ptr<Ears> ears_;
};

} // namespace test
} // namespace Multimedia
