// The frame-exact cut: the plan of each clip (runs coded again, groups copied), the splice of the
// video elementary stream (ISO/IEC 11172-2: sequence headers, group time codes, closed_gop,
// temporal references), the audio frames of each clip, and the three output kinds.
#include "cutter/exact_cut.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "cutter/exact_codec.h"
#include "cutter/exact_mux.h"

namespace {

constexpr int64_t firstDecodingTicks = 45000; // the output's first picture is decoded at 0.5 s
constexpr int64_t audioLeadTicks = 90000; // audio queued ahead of the video, for interleaving
constexpr int videoCdBitRate = 1150000;

// One picture of the output with the headers before it.
struct OutUnit {
    std::vector<uint8_t> bytes;
    int temporalReference;
    // A copied picture's rest, in the source's video elementary stream (the multiplexer reads
    // it as it packs it).
    int64_t tailFrom = 0, tailTo = 0;
};

struct Cutter {
    ExactSource& src;
    OutputKind kind;
    FILE* out;
    ExactCutReport& report;
    std::string& error;
    bool diskFull = false;
    Muxer mux;
    double period = 0, audioPeriod = 0;
    int nominalFps = 25;
    EncoderSettings encoder;
    int64_t outDisplay = 0, outCoded = 0, outAudio = 0;
    bool audioOriginKnown = false;
    double audioOrigin = 0; // output time of output audio frame 0
    bool haveAudio = false;
    // The audio of the clip being cut: source frames [audioNext, audioEnd).
    int64_t audioNext = 0, audioEnd = 0;
    // The output's pieces in order: runs coded again and the copied groups of each clip, with the
    // bits a copied group needs in the decoder buffer at its first decoding time; `piece` is the
    // next one to write.
    struct Piece {
        bool copied;
        int64_t pictures; // of a run
        int64_t leadBits; // of copied groups
    };
    std::vector<Piece> pieces;
    size_t piece = 0;
    // The buffer an intra picture coded again is given where bits are short (half as much again
    // as the source's own intra pictures take).
    int64_t intraBits = 0;

    Cutter(ExactSource& s, OutputKind k, FILE* o, ExactCutReport& r, std::string& e)
        : src(s)
        , kind(k)
        , out(o)
        , report(r)
        , error(e)
    {
    }

    void write(const std::vector<uint8_t>& bytes)
    {
        if (diskFull || bytes.empty())
            return;
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            diskFull = true;
        report.bytesWritten += int64_t(bytes.size());
    }

    // False, with the reason, after a read of the input came short (it shrank while it was cut).
    bool readSound()
    {
        if (src.readFailure.empty() && !mux.readFailed)
            return true;
        error = src.readFailure.empty() ? "the video cannot be read" : src.readFailure;
        return false;
    }

    double outputPts(int64_t display) const
    {
        return double(firstDecodingTicks) + double(display + 1) * period;
    }

    // The group's time code (ISO/IEC 11172-2, 2.4.3.4) for the output picture it starts at, and
    // its closed_gop and broken_link bits.
    void patchGroupHeader(uint8_t* h, bool closed) const
    {
        int64_t n = outDisplay;
        int64_t fps = nominalFps;
        uint32_t pictures = uint32_t(n % fps), seconds = uint32_t(n / fps % 60),
                 minutes = uint32_t(n / fps / 60 % 60), hours = uint32_t(n / fps / 3600 % 24);
        uint32_t word = hours << 26 | minutes << 20 | 1u << 19 | seconds << 13 | pictures << 7;
        if (closed)
            word |= 0x40;
        else
            word |= uint32_t(h[7] & 0x20); // a copied group keeps its own broken_link
        h[4] = uint8_t(word >> 24);
        h[5] = uint8_t(word >> 16);
        h[6] = uint8_t(word >> 8);
        h[7] = uint8_t(word);
    }

    // Writes one group of the output: its pictures in coded order, displayed from outDisplay on.
    void emitGroup(std::vector<OutUnit>& units)
    {
        int64_t base = outDisplay;
        for (OutUnit& u : units) {
            int64_t display = base + u.temporalReference;
            double pts = outputPts(display);
            double dts = double(firstDecodingTicks) + double(outCoded) * period;
            ++outCoded;
            if (kind == OutputKind::m1v)
                write(u.bytes);
            else if (kind == OutputKind::mpg)
                muxVideo(mux,
                    MuxUnit { std::move(u.bytes), int64_t(pts + 0.5), int64_t(dts + 0.5),
                        u.tailFrom, u.tailTo });
        }
        outDisplay += int64_t(units.size());
        feedAudio(false);
    }

    // Queues the clip's audio frames up to a little past the video written so far.
    void feedAudio(bool all)
    {
        if (!haveAudio || kind == OutputKind::m1v)
            return;
        double until = outputPts(outDisplay) + double(audioLeadTicks);
        while (audioNext < audioEnd) {
            double pts = audioOrigin + double(outAudio) * audioPeriod;
            if (!all && pts > until)
                break;
            const EsAudioFrame& f = src.audio.frames[size_t(audioNext)];
            std::vector<uint8_t> frame;
            if (!readAudioEs(src, f.start, f.start + f.length, frame)) {
                audioNext = audioEnd;
                break;
            }
            ++audioNext;
            ++outAudio;
            if (kind == OutputKind::mp3)
                write(frame);
            else
                muxAudio(mux, MuxUnit { std::move(frame), int64_t(pts + 0.5), int64_t(pts + 0.5) });
        }
        if (kind == OutputKind::mpg) {
            muxPump(mux);
            if (mux.failed)
                diskFull = true;
        }
    }

    // Chooses the clip's audio frames: from the one nearest to its first picture, as many as
    // bring the output's audio end nearest to its video end.
    void planAudio(int64_t first, int64_t pictures)
    {
        audioNext = audioEnd = 0;
        if (!haveAudio)
            return;
        double videoStart = double(src.firstVideoPts) + double(first) * period;
        double outStart = outputPts(outDisplay);
        if (!audioOriginKnown) {
            int64_t k = std::llround((videoStart - double(src.firstAudioPts)) / audioPeriod);
            k = std::clamp<int64_t>(k, 0, int64_t(src.audio.frames.size()));
            audioOrigin
                = outStart + (double(src.firstAudioPts) + double(k) * audioPeriod - videoStart);
            audioOriginKnown = true;
        }
        double outAudioTime = audioOrigin + double(outAudio) * audioPeriod;
        double sourceTime = videoStart + (outAudioTime - outStart);
        int64_t i0 = std::llround((sourceTime - double(src.firstAudioPts)) / audioPeriod);
        double outEnd = outStart + double(pictures) * period;
        int64_t count = std::llround((outEnd - audioOrigin) / audioPeriod) - outAudio;
        int64_t frames = int64_t(src.audio.frames.size());
        i0 = std::clamp<int64_t>(i0, 0, frames);
        audioNext = i0;
        audioEnd = std::clamp<int64_t>(i0 + std::max<int64_t>(count, 0), i0, frames);
    }

    // The coded pictures of groups [g0, g1] as a decoder takes them, each with its headers.
    bool codedGroups(int g0, int g1, std::vector<CodedPicture>& coded)
    {
        std::vector<uint8_t> es;
        for (int g = g0; g <= g1; ++g) {
            const EsGop& gop = src.video.gops[size_t(g)];
            const EsPicture& lastPicture
                = src.video.pictures[size_t(gop.firstPicture + gop.pictureCount - 1)];
            int64_t start
                = gop.sequenceHeaderStart >= 0 ? gop.sequenceHeaderStart : gop.headerStart;
            if (!readVideoEs(src, start, lastPicture.end, es)) {
                error = "the video cannot be read";
                return false;
            }
            for (int k = 0; k < gop.pictureCount; ++k) {
                const EsPicture& p = src.video.pictures[size_t(gop.firstPicture + k)];
                CodedPicture c;
                if (coded.empty())
                    c.bytes = src.video.sequence.bytes;
                int64_t from = k == 0 ? start : p.start;
                c.bytes.insert(
                    c.bytes.end(), es.begin() + (from - start), es.begin() + (p.end - start));
                c.display = p.display;
                coded.push_back(std::move(c));
            }
        }
        return true;
    }

    // Splits a coded run into its pictures; the first keeps the sequence and group headers.
    bool splitRun(std::vector<uint8_t>& es, std::vector<OutUnit>& units)
    {
        std::vector<size_t> pictures;
        size_t group = SIZE_MAX, sequence = SIZE_MAX;
        int groups = 0;
        for (size_t i = 0; i + 5 < es.size(); ++i) {
            if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1)
                continue;
            uint8_t code = es[i + 3];
            if (code == 0x00)
                pictures.push_back(i);
            else if (code == 0xB8) {
                group = i;
                ++groups;
            } else if (code == 0xB3 && sequence == SIZE_MAX)
                sequence = i;
            else if (code > 0xAF || code == 0)
                continue;
            i += 3;
        }
        if (pictures.empty() || groups != 1 || sequence != 0 || group + 8 > es.size()) {
            error = "the encoder gave no single group of pictures";
            return false;
        }
        // The source's size, aspect, picture rate, bit rate, buffer size and constrained flag; the
        // encoder's own quantiser matrix flags.
        const std::vector<uint8_t>& s = src.video.sequence.bytes;
        std::memcpy(es.data() + 4, s.data() + 4, 7);
        es[11] = uint8_t((s[11] & 0xFC) | (es[11] & 0x03));
        patchGroupHeader(es.data() + group, true);
        for (size_t k = 0; k < pictures.size(); ++k) {
            size_t from = k == 0 ? 0 : pictures[k];
            size_t to = k + 1 < pictures.size() ? pictures[k + 1] : es.size();
            OutUnit u;
            u.bytes.assign(es.begin() + int64_t(from), es.begin() + int64_t(to));
            size_t at = pictures[k] - from;
            u.temporalReference = u.bytes[at + 4] << 2 | u.bytes[at + 5] >> 6;
            units.push_back(std::move(u));
        }
        return true;
    }

    // The bits the video decoder buffer can hold when the next picture is decoded: what the
    // multiplexer can deliver from its clock until then at the video's rate, less the video it
    // still has queued. At a fixed rate, what the packs can deliver by then, less two packs (the
    // encoder counts a steady delivery, the packs come whole, some of them audio). Without a
    // multiplexer, three quarters of the buffer.
    int64_t bufferAtNextPicture() const
    {
        if (kind != OutputKind::mpg)
            return encoder.vbvBufferBits * 3 / 4;
        double dts = double(firstDecodingTicks) + double(outCoded) * period;
        if (mux.settings.fixedRate) {
            int64_t bytes = muxVideoDeliverableBefore(mux, int64_t(dts + 0.5));
            return 8 * std::max<int64_t>(bytes - 2 * mux.settings.packBytes, 0);
        }
        double bits = (dts - double(mux.scr)) / 90000.0 * double(encoder.bitRate)
            - 8.0 * double(mux.video.queuedBytes);
        return int64_t(std::max(bits, 0.0));
    }

    // What a run of n pictures must leave in the decoder buffer, in bits, where the delivery has
    // no room to spare (a Video CD stream), and the encoder settings that guarantee it: -1 and the
    // settings unchanged elsewhere. The runs from this one up to the next copied group (or the
    // output's end) share what that group needs in the decoder buffer at its first decoding
    // time: each run leaves the next what lets it start its intra picture from
    // intraBits, and where the buffer holds less than that, the bits missing are taken from the
    // runs left in proportion to their pictures (an intra picture counting as four), from a run's
    // intra picture down to an eighth of the buffer and from its other pictures down to half the
    // rate. The encoder's buffer model, started that much lower and filled that much slower than
    // the real buffer, then keeps the real buffer above what is left to the next.
    int64_t planRun(size_t at, int64_t n, EncoderSettings& settings) const
    {
        if (kind != OutputKind::mpg || !mux.settings.fixedRate || at >= pieces.size())
            return -1;
        const double b0 = double(settings.initialBufferBits);
        const double rate = double(encoder.bitRate), perPicture = rate * period / 90000;
        const double weightOfIntra = 4, floorOfIntra = double(encoder.vbvBufferBits) / 8;
        const double intra = double(intraBits);
        size_t end = at + 1;
        while (end < pieces.size() && !pieces[end].copied)
            ++end;
        // What the buffer must hold when each run starts, from the last one back.
        double need = end < pieces.size() ? double(pieces[end].leadBits) : 0;
        double weights = 0;
        for (size_t j = end; j-- > at + 1;) {
            need = std::max(0.0, need + intra - perPicture);
            weights += weightOfIntra + double(pieces[j].pictures - 1);
        }
        double ownWeight = weightOfIntra + double(n - 1);
        weights += ownWeight;
        double start = std::max(0.0, need + intra - perPicture);
        double missing = std::max(0.0, start - b0);
        if (missing <= 0) {
            settings.initialBufferBits = int64_t(std::min(b0, b0 + perPicture - need));
            return int64_t(need);
        }
        double share = missing * ownWeight / weights;
        double fromIntra = std::max(0.0, intra - floorOfIntra);
        double fromRest = double(n - 1) * perPicture / 2;
        double cutIntra = std::min(share * weightOfIntra / ownWeight, fromIntra);
        double cutRest = std::min(share - cutIntra, fromRest);
        cutIntra = std::min(share - cutRest, fromIntra);
        settings.initialBufferBits = int64_t(std::min(b0, intra - cutIntra));
        if (n > 1)
            settings.bitRate = int64_t(rate - cutRest / (double(n - 1) * period / 90000));
        return int64_t(need - (missing - share));
    }

    // Decodes display pictures [a, b] and codes them again as one closed group.
    bool codeAgain(int64_t a, int64_t b)
    {
        size_t at = piece++;
        if (kind == OutputKind::mp3) {
            outDisplay += b - a + 1;
            return true;
        }
        int ga = gopOfDisplay(src.video, a), gb = gopOfDisplay(src.video, b);
        if (ga < 0 || gb < 0) {
            error = "the clip lies outside the stream";
            return false;
        }
        int g0 = ga > 0 && !src.video.gops[size_t(ga)].closed ? ga - 1 : ga;
        std::vector<CodedPicture> coded;
        std::map<int64_t, YuvPicture> decoded;
        if (!codedGroups(g0, gb, coded) || !decodePictures(coded, a, b, decoded, error))
            return false;
        std::vector<const YuvPicture*> run;
        for (int64_t d = a; d <= b; ++d)
            run.push_back(&decoded[d]);
        // Coded from what the delivery gives, the run is kept when it leaves the buffer what the
        // pieces after it need (two packs to spare); else it is coded again as planned.
        std::vector<uint8_t> es;
        EncoderSettings settings = encoder;
        settings.initialBufferBits = bufferAtNextPicture();
        EncoderSettings planned = settings;
        int64_t leave = planRun(at, b - a + 1, planned);
        if (!encodePictures(run, settings, es, error))
            return false;
        double delivered = double(encoder.bitRate) * double(b - a + 1) * period / 90000;
        double left = double(settings.initialBufferBits) + delivered - 8.0 * double(es.size());
        if (leave >= 0 && left < double(leave + 16 * mux.settings.packBytes)) {
            settings = planned;
            if (!encodePictures(run, settings, es, error))
                return false;
        }
        // The quality of what was coded again, against the decoded source.
        std::map<int64_t, YuvPicture> again;
        std::vector<CodedPicture> check { { es, 0 } };
        std::vector<OutUnit> units;
        if (!splitRun(es, units))
            return false;
        check.clear();
        for (size_t k = 0; k < units.size(); ++k)
            check.push_back({ units[k].bytes, units[k].temporalReference });
        if (decodePictures(check, 0, b - a, again, error))
            for (int64_t d = 0; d <= b - a; ++d)
                report.lowestPsnr = std::min(report.lowestPsnr, lumaPsnr(again[d], decoded[a + d]));
        error.clear();
        report.clips.back().codedAgain += b - a + 1;
        emitGroup(units);
        return !diskFull;
    }

    // Copies group g; without its pictures shown before its first (intra) picture when the
    // group before is not copied with it, closed then, and behind the source's sequence header
    // when the picture before came from the encoder.
    bool copyGroup(int g, bool dropLeading, bool withSequence)
    {
        const EsGop& gop = src.video.gops[size_t(g)];
        const EsPicture& first = src.video.pictures[size_t(gop.firstPicture)];
        int64_t count = gop.pictureCount - (dropLeading ? first.temporalReference : 0);
        if (kind == OutputKind::mp3) {
            outDisplay += count;
            return true;
        }
        int64_t start = gop.sequenceHeaderStart >= 0 ? gop.sequenceHeaderStart : gop.headerStart;
        // Each picture's bytes go straight from the file into its unit.
        std::vector<OutUnit> units;
        int shift = dropLeading ? first.temporalReference : 0;
        for (int k = 0; k < gop.pictureCount; ++k) {
            const EsPicture& p = src.video.pictures[size_t(gop.firstPicture + k)];
            if (p.temporalReference < shift)
                continue;
            OutUnit u;
            if (k == 0) {
                if (withSequence && gop.sequenceHeaderStart < 0)
                    u.bytes = src.video.sequence.bytes;
                if (!appendVideoEs(src, start, gop.headerEnd, u.bytes)) {
                    error = "the video cannot be read";
                    return false;
                }
                size_t group = u.bytes.size() - size_t(gop.headerEnd - gop.headerStart);
                patchGroupHeader(u.bytes.data() + group, dropLeading || gop.closed);
            }
            size_t picture = u.bytes.size();
            // Into a system stream, the unit holds the picture's header; the multiplexer reads
            // the rest from the source as it packs it.
            int64_t held = kind == OutputKind::mpg ? std::min<int64_t>(p.end, p.start + 8) : p.end;
            if (!appendVideoEs(src, p.start, held, u.bytes)) {
                error = "the video cannot be read";
                return false;
            }
            u.tailFrom = held;
            u.tailTo = p.end;
            u.temporalReference = p.temporalReference - shift;
            u.bytes[picture + 4] = uint8_t(u.temporalReference >> 2);
            u.bytes[picture + 5]
                = uint8_t((u.bytes[picture + 5] & 0x3F) | (u.temporalReference & 3) << 6);
            units.push_back(std::move(u));
        }
        emitGroup(units);
        return !diskFull;
    }

    // F: the first group whose intra picture is shown at the clip's first picture or later; L:
    // the last group from F on shown whole by its last picture. No copied group: L < F.
    struct ClipPlan {
        int f = -1, l = -1;
    };

    ClipPlan planOf(const ExactClip& clip) const
    {
        const EsVideo& v = src.video;
        int64_t s = clip.firstPicture, e = clip.lastPicture;
        ClipPlan plan;
        for (int g = gopOfDisplay(v, s); g >= 0 && g < int(v.gops.size()); ++g) {
            const EsPicture& first = v.pictures[size_t(v.gops[size_t(g)].firstPicture)];
            if (first.codingType == 1 && first.display >= s) {
                plan.f = g;
                break;
            }
            if (first.display > e)
                break;
        }
        if (plan.f >= 0)
            for (int g = plan.f; g < int(v.gops.size()); ++g) {
                const EsGop& gop = v.gops[size_t(g)];
                if (gop.firstDisplay + gop.pictureCount - 1 > e)
                    break;
                plan.l = g;
            }
        return plan;
    }

    // The bytes of video the decoder buffer must already hold when the first picture of groups
    // [f, l] (at most two of them) is decoded, for each of their pictures to be whole by its
    // decoding time while the rest arrives at the video's rate.
    int64_t leadNeededBy(int f, int l, bool dropLeading) const
    {
        const EsVideo& v = src.video;
        double perTick = double(encoder.bitRate) / 8 / 90000;
        double bytes = 0, lead = 0;
        int64_t k = 0;
        for (int g = f; g <= std::min(l, f + 1); ++g) {
            const EsGop& gop = v.gops[size_t(g)];
            int shift = dropLeading && g == f
                ? v.pictures[size_t(gop.firstPicture)].temporalReference
                : 0;
            for (int i = 0; i < gop.pictureCount; ++i) {
                const EsPicture& p = v.pictures[size_t(gop.firstPicture + i)];
                if (p.temporalReference < shift)
                    continue;
                bytes += double(p.end - p.start);
                lead = std::max(lead, bytes - perTick * double(k) * period);
                ++k;
            }
        }
        return int64_t(lead);
    }

    // A clip of a stream without video: its audio frames, one after the other.
    bool cutAudioClip(const std::vector<ExactClip>& list, size_t index, ExactCutProgress progress)
    {
        const ExactClip& clip = list[index];
        report.clips.push_back({ 0, 0, 0, 0 });
        int64_t frames = int64_t(src.audio.frames.size());
        audioNext = std::clamp<int64_t>(clip.firstPicture, 0, frames);
        audioEnd = std::clamp<int64_t>(clip.lastPicture + 1, audioNext, frames);
        int64_t before = outAudio;
        feedAudio(true);
        report.clips.back().audioFrames = outAudio - before;
        if (progress.call && !progress.call(progress.user, int(index), int(list.size()), 1.0))
            report.broken = true;
        return !diskFull && readSound();
    }

    // The pieces of every clip, in the order cutClip writes them, and the intra picture budget.
    void planPieces(const std::vector<ExactClip>& list)
    {
        const EsVideo& v = src.video;
        for (const ExactClip& clip : list) {
            ClipPlan plan = planOf(clip);
            int64_t s = clip.firstPicture, e = clip.lastPicture;
            if (plan.f < 0 || plan.l < plan.f) {
                pieces.push_back({ false, e - s + 1, 0 });
                continue;
            }
            int64_t firstIntra = v.pictures[size_t(v.gops[size_t(plan.f)].firstPicture)].display;
            if (firstIntra > s)
                pieces.push_back({ false, firstIntra - s, 0 });
            pieces.push_back({ true, 0, 8 * leadNeededBy(plan.f, plan.l, true) });
            const EsGop& last = v.gops[size_t(plan.l)];
            if (last.firstDisplay + last.pictureCount <= e)
                pieces.push_back({ false, e - last.firstDisplay - last.pictureCount + 1, 0 });
        }
        double bytes = 0, count = 0;
        for (const EsPicture& p : v.pictures)
            if (p.codingType == 1) {
                bytes += double(p.end - p.start);
                ++count;
            }
        double s = double(encoder.vbvBufferBits);
        intraBits
            = int64_t(std::clamp(count > 0 ? 1.5 * 8 * bytes / count : s / 2, s / 4, s * 3 / 4));
    }

    bool cutClip(const std::vector<ExactClip>& list, size_t index, ExactCutProgress progress)
    {
        const EsVideo& v = src.video;
        const ExactClip& clip = list[index];
        int clips = int(list.size());
        int64_t s = clip.firstPicture, e = clip.lastPicture;
        report.clips.push_back({ outDisplay, e - s + 1, 0, 0 });
        int64_t outAudioBefore = outAudio;
        planAudio(s, e - s + 1);
        ClipPlan plan = planOf(clip);
        int f = plan.f, l = plan.l;
        bool ok = true, stop = false;
        double done = 0, total = double(e - s + 1);
        auto tick = [&](int64_t pictures) {
            done += double(pictures);
            if (progress.call && !progress.call(progress.user, index, clips, done / total))
                stop = true;
        };
        if (f < 0 || l < f) {
            ok = codeAgain(s, e);
            tick(e - s + 1);
        } else {
            int64_t firstIntra = v.pictures[size_t(v.gops[size_t(f)].firstPicture)].display;
            if (firstIntra > s) {
                ok = codeAgain(s, firstIntra - 1);
                tick(firstIntra - s);
            }
            ++piece;
            for (int g = f; ok && !stop && g <= l; ++g) {
                int64_t before = outDisplay;
                ok = copyGroup(g, g == f, g == f);
                tick(outDisplay - before);
            }
            int64_t tailStart = v.gops[size_t(l)].firstDisplay + v.gops[size_t(l)].pictureCount;
            if (ok && !stop && tailStart <= e) {
                ok = codeAgain(tailStart, e);
                tick(e - tailStart + 1);
            }
        }
        if (stop) {
            report.broken = true;
            report.clips.back().pictures = outDisplay - report.clips.back().outputFirstPicture;
            // The audio ends with the video written.
            if (haveAudio) {
                double outEnd = outputPts(outDisplay);
                int64_t count = std::llround((outEnd - audioOrigin) / audioPeriod) - outAudio;
                audioEnd = std::clamp<int64_t>(audioNext + count, audioNext, audioEnd);
            }
        }
        feedAudio(true);
        report.clips.back().audioFrames = outAudio - outAudioBefore;
        return readSound() && ok && !diskFull;
    }
};

MuxSettings muxSettingsFor(const ExactSource& src, int64_t videoRate)
{
    MuxSettings m;
    bool videoCd = src.cdxa || src.packBytes == 2324;
    m.sectors = src.cdxa;
    m.packBytes = videoCd ? 2324 : 2048;
    m.fixedRate = videoCd;
    m.hasVideo = true;
    m.hasAudio = src.audioId != 0 && !src.audio.frames.empty();
    m.videoId = src.videoId;
    m.audioId = src.audioId ? src.audioId : 0xC0;
    int64_t needed = (videoRate + src.audio.bitRate) / 8 * 3 / 2;
    if (videoCd)
        m.muxRateBytes = 75 * 2352; // 1x CD speed, counted in whole sectors
    else
        m.muxRateBytes = int32_t(src.muxRateBytes >= needed && src.muxRateBytes <= 3 * needed
                ? src.muxRateBytes
                : needed);
    m.muxRateBytes = m.muxRateBytes / 50 * 50;
    m.videoBufferBytes
        = videoCd ? 46 * 1024 : std::max(46 * 1024, src.video.sequence.vbvBufferSize * 2048);
    m.audioBufferBytes = 4 * 1024;
    std::memcpy(m.sectorHead, src.sectorHead, 24);
    std::memcpy(m.videoSubheader, src.videoSubheader, 8);
    std::memcpy(m.audioSubheader, src.audioSubheader, 8);
    static const uint8_t zero[8] = {};
    if (std::memcmp(src.emptySubheader, zero, 8) != 0)
        std::memcpy(m.emptySubheader, src.emptySubheader, 8);
    else
        std::memcpy(m.emptySubheader, src.videoSubheader, 8);
    return m;
}

// The video bit rate of the sequence header, or, when it says variable, the stream's average.
int64_t videoBitRateOf(const ExactSource& src, double period)
{
    const SequenceInfo& s = src.video.sequence;
    if (s.bitRate400 > 0 && s.bitRate400 != 0x3FFFF)
        return int64_t(s.bitRate400) * 400;
    // The pictures indexed (a long stream's are those around the clips).
    if (src.video.pictures.empty() || period <= 0)
        return videoCdBitRate;
    return int64_t(
        double(src.videoEsBytes) * 8 * 90000 / (double(src.video.pictures.size()) * period));
}

// The clips, each with its ends in order and clamped to pictures (or audio frames) 0 to last;
// false, with the reason, when one lies wholly outside.
bool clampClips(const std::vector<ExactClip>& clips, int64_t last, std::vector<ExactClip>& list,
    std::string& error)
{
    list.clear();
    for (ExactClip clip : clips) {
        if (clip.firstPicture > clip.lastPicture)
            std::swap(clip.firstPicture, clip.lastPicture);
        clip.firstPicture = std::max<int64_t>(clip.firstPicture, 0);
        clip.lastPicture = std::min(clip.lastPicture, last);
        if (clip.firstPicture > clip.lastPicture) {
            error = "a clip lies outside the stream";
            return false;
        }
        list.push_back(clip);
    }
    return true;
}

// The clips of a stream without video, by their audio frames: an audio system stream (packs
// of the source's kind) or the audio elementary stream.
bool cutAudioOnly(
    Cutter& c, const std::vector<ExactClip>& clips, ExactCutProgress progress, bool& diskFull)
{
    ExactSource& source = c.src;
    if (c.kind == OutputKind::m1v) {
        c.error = "it carries no video";
        return false;
    }
    c.audioPeriod = audioFramePeriodTicks(source.audio);
    c.haveAudio = true;
    c.audioOrigin = double(firstDecodingTicks);
    int64_t last = int64_t(source.audio.frames.size()) - 1;
    std::vector<ExactClip> list;
    if (!clampClips(clips, last, list, c.error))
        return false;
    if (c.kind == OutputKind::mpg) {
        MuxSettings settings = muxSettingsFor(source, 0);
        settings.hasVideo = false;
        settings.hasAudio = true;
        muxBegin(c.mux, c.out, settings);
    }
    bool ok = true;
    for (size_t i = 0; ok && i < list.size() && !c.report.broken; ++i)
        ok = c.cutAudioClip(list, i, progress);
    if (c.kind == OutputKind::mpg) {
        muxEnd(c.mux);
        if (c.mux.failed)
            c.diskFull = true;
        c.report.bytesWritten = c.mux.bytesWritten;
        c.report.lateUnits = c.mux.lateUnits;
        c.report.overflows = c.mux.overflows;
    } else if (!c.diskFull && std::fflush(c.out) != 0) {
        c.diskFull = true;
    }
    diskFull = c.diskFull;
    if (diskFull && c.error.empty())
        c.error = "the output could not be written";
    return ok && !diskFull;
}

} // namespace

ExactClip audioFramesBetweenMs(const ExactSource& source, int64_t firstMs, int64_t endMs)
{
    double period = audioFramePeriodTicks(source.audio);
    int64_t frames = int64_t(source.audio.frames.size());
    if (period <= 0 || frames == 0)
        return { 0, -1 };
    auto boundary = [&](int64_t ms) {
        return std::clamp<int64_t>(std::llround(double(ms) * 90 / period), 0, frames);
    };
    int64_t first = std::min(boundary(firstMs), frames - 1);
    return { first, std::max(first, boundary(endMs) - 1) };
}

int64_t pictureAtMs(const ExactSource& source, int64_t ms)
{
    int num = 25, den = 1;
    pictureRateOf(source.video.sequence.rateCode, num, den);
    int64_t n = int64_t(std::floor(double(ms) * num / (1000.0 * den) + 1e-6));
    return std::clamp<int64_t>(n, 0, std::max<int64_t>(source.video.pictureCount - 1, 0));
}

bool cutExact(ExactSource& source, const std::vector<ExactClip>& clips, OutputKind kind, FILE* out,
    ExactCutReport& report, std::string& error, bool& diskFull, ExactCutProgress progress)
{
    report = ExactCutReport {};
    diskFull = false;
    error.clear();
    Cutter c(source, kind, out, report, error);
    if (source.videoId == 0)
        return cutAudioOnly(c, clips, progress, diskFull);
    c.period = picturePeriodTicks(source.video.sequence);
    int num = 25, den = 1;
    if (c.period <= 0 || !pictureRateOf(source.video.sequence.rateCode, num, den)) {
        error = "its picture rate is unknown";
        return false;
    }
    c.nominalFps = (num + den - 1) / den;
    // The clips in the stream's pictures, and the index around them.
    std::vector<ExactClip> list;
    for (int pass = 0; pass < 2; ++pass) {
        int64_t last = source.video.pictureCount - 1;
        if (!clampClips(clips, last, list, error))
            return false;
        if (pass == 1)
            break;
        std::vector<std::pair<int64_t, int64_t>> wanted;
        for (const ExactClip& clip : list)
            wanted.push_back({ clip.firstPicture, clip.lastPicture });
        if (!coverExactClips(source, wanted, error))
            return false;
    }
    for (auto [from, to] : source.spans)
        report.bytesIndexed += std::min(to, source.logicalBytes) - from;
    c.audioPeriod = audioFramePeriodTicks(source.audio);
    c.haveAudio = source.audioId != 0 && !source.audio.frames.empty() && c.audioPeriod > 0
        && source.hasAudioPts && source.hasVideoPts;
    if (kind == OutputKind::mp3 && !c.haveAudio) {
        error = "it carries no audio";
        return false;
    }
    int64_t rate = videoBitRateOf(source, c.period);
    bool videoCd = source.cdxa || source.packBytes == 2324;
    c.encoder.width = source.video.sequence.width;
    c.encoder.height = source.video.sequence.height;
    c.encoder.rateNumerator = num;
    c.encoder.rateDenominator = den;
    c.encoder.aspectCode = source.video.sequence.aspectCode;
    c.encoder.bitRate = videoCd ? std::min<int64_t>(rate, videoCdBitRate) : rate;
    c.encoder.constantRate = videoCd;
    c.encoder.vbvBufferBits = source.video.sequence.vbvBufferSize > 0
        ? int64_t(source.video.sequence.vbvBufferSize) * 16384
        : 327680;
    if (videoCd)
        c.encoder.vbvBufferBits = std::min<int64_t>(c.encoder.vbvBufferBits, 327680);
    c.encoder.bPictures = source.video.hasBPictures;

    if (kind == OutputKind::mpg) {
        MuxSettings settings = muxSettingsFor(source, c.encoder.bitRate);
        // About the output's size: the clips' time at the mux rate.
        double seconds = 0;
        for (const ExactClip& clip : list)
            seconds += double(clip.lastPicture - clip.firstPicture + 1) * c.period / 90000;
        settings.expectedBytes = int64_t(seconds * settings.muxRateBytes) + (1 << 16);
        settings.readTail = [](void* user, int64_t from, int64_t to, uint8_t* out) {
            return readVideoEsInto(*static_cast<ExactSource*>(user), from, to, out);
        };
        settings.readTailUser = &source;
        muxBegin(c.mux, out, settings);
        if (!c.haveAudio)
            c.mux.settings.hasAudio = false;
    }
    c.planPieces(list);
    bool ok = true;
    for (size_t i = 0; ok && i < list.size() && !report.broken; ++i)
        ok = c.cutClip(list, i, progress);
    if (kind == OutputKind::m1v && !c.diskFull) {
        static const std::vector<uint8_t> endCode = { 0, 0, 1, 0xB7 };
        c.write(endCode);
    }
    if (kind == OutputKind::mpg) {
        muxEnd(c.mux);
        if (c.mux.failed)
            c.diskFull = true;
        report.bytesWritten = c.mux.bytesWritten;
        report.lateUnits = c.mux.lateUnits;
        report.overflows = c.mux.overflows;
    } else if (!c.diskFull && std::fflush(out) != 0) {
        c.diskFull = true;
    }
    diskFull = c.diskFull;
    if (diskFull && error.empty())
        error = "the output could not be written";
    if (ok && !diskFull && kind == OutputKind::mp3 && c.outAudio == 0) {
        // Clips whose times the stream's audio does not reach (a muxer that ends its audio
        // before its video): nothing was written, which is no success.
        error = "its marked clips hold no whole audio frame: nothing was written";
        return false;
    }
    return ok && !diskFull;
}
