/*
 * Fills a sound stream's callbacks from a SoundReader, scaled by the volume and resampled whenever
 * the stream's rate differs from the reader's. A run is played only once wantRun() has named it
 * and beginRun() has marked the same run begun by the stream; until then callbacks write silence.
 * The first callback of a run fixes where its sound starts: where the run before stopped, or its
 * clock. It moves the reader there and records stream times, from which stoppedMs() and runHeard()
 * tell where the sound stopped. All state is shared under mutex_ between the callback's thread and
 * its callers; only the volume is an atomic.
 */
#include "multimedia/SoundFeed.h"

#include "multimedia/SoundReader.h"

#include "audio/DTAudioFilterAmplify.h"
#include "media/DTAudioData.h"
#include "media/DTMediaSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Multimedia {

namespace {

const int outputChannels = SoundReader::channels;
const std::size_t outputFrameBytes = outputChannels * sizeof(float);

// Each feed takes the next number as its id, the first one made getting 1.
std::atomic<std::uint64_t> feedsMade{0};

// Stream frames a resampling callback keeps converted beyond those it
// writes, so that the resampler's delay and rounding never leave a frame
// short.
const unsigned long resampledCushion = 128;

kestrel::audio_convert_ptr resamplerTo(double rate)
{
    if (rate == double(SoundReader::rate))
        return kestrel::audio_convert_ptr();
    const kestrel::audio_format_ptr reader = SoundReader::format();
    const kestrel::audio_format_ptr stream = kestrel::audio_format::create(
        int(std::lround(rate)), reader->sample_format(), reader->channels(), reader->channel_layout());
    return kestrel::create_audio_convert(stream.get(), reader.get());
}

void pushSilence(kestrel::audio_buffer& into, unsigned long frames)
{
    if (frames > 0)
        into.push_back(kestrel::create_silence_frames(*SoundReader::format(), static_cast<unsigned int>(frames)).get());
}

// Zeroes frames fromFrame up to frames. It does nothing without an output buffer, or when
// fromFrame is already at or past the end.
void writeSilence(float* output, unsigned long fromFrame, unsigned long frames)
{
    if (output && fromFrame < frames)
        std::fill(output + fromFrame * outputChannels, output + frames * outputChannels, 0.0f);
}

// The amplifier takes a factor, so 50 percent becomes 0.5 and 100 percent 1.0.
kestrel::media_settings_ptr gainOf(int percent)
{
    return kestrel::media_settings::create<double>("gain", percent / 100.0);
}

} // namespace

// Without `since` the start stands still. Otherwise it moves on with real time: ms 1000 and 250 ms
// elapsed give 1250.
double SoundFeed::RunStart::at(Clock::time_point now) const
{
    if (!since)
        return static_cast<double>(ms);
    return static_cast<double>(ms) + std::chrono::duration<double, std::milli>(now - *since).count();
}

SoundFeed::SoundFeed(SoundReader& reader, int volume, std::function<void()> endOfSound)
    : id_(++feedsMade),
      filter_(kestrel::audio_filter_amplify::create(SoundReader::format().get())),
      rate_(SoundReader::rate),
      appliedVolume_(volume),
      volume_(volume),
      reader_(&reader),
      endOfSound_(std::move(endOfSound))
{
    // The gain is set here, and appliedVolume_ already matches, so applyVolume() changes nothing
    // until the volume does.
    filter_->set_params(gainOf(volume));
}

void SoundFeed::wantRun(std::uint64_t run, const RunStart& start)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a change to another run saves where the old one stopped. A counted run keeps the
    // progress of its callbacks. An uncounted one that would not itself resume stands at its clock
    // with no stream time, and stoppedRun_ 0 keeps runHeard() from moving it.
    if (wanted_ != 0 && run != wanted_) {
        if (progress_.counted) {
            stopped_ = progress_;
            stoppedRun_ = wanted_;
        } else if (!resumes()) {
            // Never heard, it leaves the sound where it was to start.
            Progress standing;
            standing.startMs = start_.at(Clock::now());
            stopped_ = standing;
            stoppedRun_ = 0;
        }
    }
    wanted_ = run;
    start_ = start;
    progress_ = Progress();
    // What the resampler holds is of the run before.
    if (toStream_)
        toStream_ = resamplerTo(rate_);
}

void SoundFeed::runFree(const RunStart& start)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Once a callback has counted the run, its start is fixed by the stream and a free-running
    // clock no longer moves it.
    if (!progress_.counted)
        start_ = start;
}

void SoundFeed::setVolume(int percent)
{
    volume_.store(percent);
}

SoundFeed::Progress SoundFeed::progress() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

std::optional<double> SoundFeed::stoppedMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_)
        return std::nullopt;
    return stoppedAt();
}

bool SoundFeed::takeRanDry()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Callbacks write silence while this is set; clearing it reports one dry spell once and lets
    // filling resume.
    const bool ranDry = progress_.ranDry;
    progress_.ranDry = false;
    return ranDry;
}

bool SoundFeed::readyToPlay(unsigned long frames) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reader_ && wanted_ != 0 && wanted_ == begun_ && reader_->ready(frames);
}

// From here on callbacks write silence and return paAbort, and endOfSound is never called again.
void SoundFeed::detach()
{
    std::lock_guard<std::mutex> lock(mutex_);
    reader_ = nullptr;
    endOfSound_ = nullptr;
}

void SoundFeed::playAt(double rate)
{
    // Built outside the lock, so a callback is not held up while the converter is made.
    kestrel::audio_convert_ptr resampler = resamplerTo(rate);
    std::lock_guard<std::mutex> lock(mutex_);
    rate_ = rate;
    toStream_ = resampler;
}

void SoundFeed::beginRun(std::uint64_t run)
{
    std::lock_guard<std::mutex> lock(mutex_);
    begun_ = run;
    ended_ = false;
}

void SoundFeed::runHeard(std::uint64_t run, double seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the stopped run's last stream time may grow, moving stoppedAt() on to what the stream
    // reports played. With startMs 2000, firstTime 0 and lastTime 0.4, a report of 0.55 seconds
    // makes it 2550.
    if (stopped_ && run != 0 && run == stoppedRun_)
        stopped_->lastTime = std::max(stopped_->lastTime, seconds);
}

// True when sound is expected but not yet read ahead. Stream frames are turned into reader frames,
// so a reader at twice the stream's rate must hold 1024 frames for a request of 512.
bool SoundFeed::soundComing(unsigned long frames) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!reader_ || wanted_ == 0 || wanted_ != begun_ || progress_.ranDry)
        return false;
    return !reader_->ready(static_cast<unsigned long>(std::ceil(double(frames) * SoundReader::rate / rate_)));
}

bool SoundFeed::endedStream() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

SoundFeed::Clock::time_point SoundFeed::calledAt() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calledAt_;
}

int SoundFeed::streamCallback(const void* /*input*/, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags /*flags*/)
{
    float* samples = static_cast<float*>(output);
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    calledAt_ = now;
    if (!reader_) {
        writeSilence(samples, 0, frames);
        ended_ = true;
        return paAbort;
    }
    // A run not yet begun, or run dry, gives silence but keeps the stream going.
    if (wanted_ == 0 || wanted_ != begun_ || progress_.ranDry) {
        writeSilence(samples, 0, frames);
        return paContinue;
    }
    const double streamTime = timeInfo ? timeInfo->currentTime : 0.0;
    // The first callback of the run counts: it starts at the stopped position when resuming, else
    // at its clock.
    if (!progress_.counted) {
        progress_.startMs = resumes() ? stoppedAt() : start_.at(now);
        progress_.counted = true;
        progress_.firstTime = progress_.lastTime = streamTime;
        // The run's sound starts where its clock does, wherever the runs
        // before left the playhead: past it by what was taken and never
        // heard (sent ahead to a stream that paused, or that was lost with
        // this feed or one before it), or short of it after the clock ran
        // free of the sound.
        reader_->rewind(progress_.startMs);
        reader_->catchUp(progress_.startMs);
    }
    // A host's stream time is an estimate (JACK's, from its cycles) that
    // may step back a little when a cycle comes late; the sound played only
    // moves on, and so does the time shown.
    progress_.lastTime = std::max(progress_.lastTime, streamTime);
    progress_.lastAt = now;
    try {
        const Filled filled = toStream_ ? fillResampled(samples, frames) : fill(samples, frames);
        // A short fill only ends the stream at the sound's end: paAbort when the read failed,
        // paComplete otherwise.
        if (filled.written < frames && filled.ended)
            return ranDry(filled.failed ? paAbort : paComplete);
        return paContinue;
    } catch (...) {
        writeSilence(samples, 0, frames);
        return ranDry(paAbort);
    }
}

bool SoundFeed::resumes() const
{
    // Resuming needs a stop to go back to, asked for, and a start that is not running free.
    return start_.whereStopped && !start_.since && stopped_;
}

double SoundFeed::stoppedAt() const
{
    // Start plus stream seconds played, e.g. 2000 + (10.4 - 10.0) × 1000 = 2400.
    return stopped_->startMs + (stopped_->lastTime - stopped_->firstTime) * 1000.0;
}

int SoundFeed::ranDry(int result)
{
    progress_.ranDry = true;
    ended_ = true;
    // Called under mutex_ and on the callback's thread.
    if (endOfSound_)
        endOfSound_();
    return result;
}

kestrel::audio_data_ptr SoundFeed::amplified(const SoundReader::Taken& taken)
{
    const unsigned int available = taken.sound ? taken.sound->samples() : 0;
    if (available == 0)
        return kestrel::audio_data_ptr();
    applyVolume();
    filter_->push_back(taken.sound.get());
    return filter_->pop(available);
}

// Fills with the reader's leading silence, then the amplified sound clipped to the space left,
// then zeros. With 512 frames, 100 silent and 300 of sound, frames 400 to 511 are zeroed.
SoundFeed::Filled SoundFeed::fill(float* output, unsigned long frames)
{
    const SoundReader::Taken taken = reader_->take(frames);
    writeSilence(output, 0, taken.silentBefore);
    Filled filled{taken.silentBefore, taken.ended, taken.failed};
    if (const kestrel::audio_data_ptr block = amplified(taken)) {
        const std::size_t bytes = std::min<std::size_t>(block->size(), (frames - filled.written) * outputFrameBytes);
        std::memcpy(output + filled.written * outputChannels, block->data(), bytes);
        filled.written += static_cast<unsigned long>(bytes / outputFrameBytes);
    }
    writeSilence(output, filled.written, frames);
    return filled;
}

SoundFeed::Filled SoundFeed::fillResampled(float* output, unsigned long frames)
{
    Filled filled;
    const unsigned long held = toStream_->size();
    // Keeps the converter 128 frames beyond each request. With 200 held and 512 asked, 440 stream
    // frames' worth is taken from the reader. Until its sound ends, a short take is padded with
    // silence so that the reader's playhead keeps pace with the stream.
    if (held < frames + resampledCushion) {
        // The reader's frames for what is missing, the silence it gives
        // converted with its sound so that its playhead keeps to the stream.
        const auto asked = static_cast<unsigned long>(
            std::ceil(double(frames + resampledCushion - held) * SoundReader::rate / rate_));
        const SoundReader::Taken taken = reader_->take(asked);
        filled.ended = taken.ended;
        filled.failed = taken.failed;
        pushSilence(*toStream_, taken.silentBefore);
        unsigned long given = taken.silentBefore;
        if (const kestrel::audio_data_ptr block = amplified(taken)) {
            toStream_->push_back(block.get());
            given += block->samples();
        }
        if (!taken.ended)
            pushSilence(*toStream_, asked - std::min(asked, given));
    }
    const kestrel::audio_data_ptr converted = toStream_->pop(static_cast<unsigned int>(frames));
    const std::size_t bytes = std::min<std::size_t>(converted->size(), frames * outputFrameBytes);
    if (bytes > 0)
        std::memcpy(output, converted->data(), bytes);
    filled.written = static_cast<unsigned long>(bytes / outputFrameBytes);
    writeSilence(output, filled.written, frames);
    return filled;
}

void SoundFeed::applyVolume()
{
    const int wanted = volume_.load();
    // The filter is reset only when the volume has changed since it was last applied.
    if (wanted == appliedVolume_)
        return;
    filter_->set_params(gainOf(wanted));
    appliedVolume_ = wanted;
}

} // namespace Multimedia
