// libFuzzer target: Bzip2Decompressor on arbitrary bytes, differential against libbz2. Every
// input ends in the decoder's own exception or in bytes; whatever it decodes, libbz2 decodes
// the first stream of the same input too, to the first bytes of ours (ours may go on with
// further streams). libbz2 may accept what ours refuses (randomised blocks, over-subscribed
// tables that no code of the block uses), so the other direction is not checked.
#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/bzip2_decompressor.h"
#include "errors/algorithm_exception.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"

namespace {

// libbz2's bytes of the first stream, or false where it fails or the stream does not end.
bool libbz2FirstStream(const std::uint8_t* data, std::size_t size, std::string& out) {
    bz_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) std::abort();
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
    stream.avail_in = static_cast<unsigned int>(size);
    char buffer[65536];
    int result;
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        result = BZ2_bzDecompress(&stream);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (result == BZ_OK && (stream.avail_in != 0 || stream.avail_out == 0));
    BZ2_bzDecompressEnd(&stream);
    return result == BZ_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    stream::MemoryInput input(data, size);
    stream::MemoryOutput output;
    algorithm::Bzip2Decompressor decompressor;
    try {
        const std::uint64_t written = decompressor.process(input, output);
        if (written != output.bytes().size()) std::abort();
    } catch (const algorithm::Exception&) {
        return 0;
    }
    std::string theirs;
    if (!libbz2FirstStream(data, size, theirs)) std::abort();
    if (output.bytes().compare(0, theirs.size(), theirs) != 0) std::abort();
    return 0;
}
