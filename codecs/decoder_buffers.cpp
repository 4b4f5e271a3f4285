// The parts of algorithm::DecoderBuffers, each made at its first use.
#include "codecs/decoder_buffers.h"

#include "codecs/copy_decompressor.h"
#include "codecs/inflate_decompressor.h"
#include "codecs/method_decoder.h"

namespace algorithm {

// Each accessor tests its own pointer, allocates on null and then returns the same object until
// destruction.
DecoderBuffers::DecoderBuffers() = default;
// Defined here because unique_ptr needs complete decompressor types to delete them, and the header
// only forward-declares them.
DecoderBuffers::~DecoderBuffers() = default;

std::uint8_t* DecoderBuffers::input() {
    // The array starts uninitialised, and later calls return it with its old contents.
    if (!input_) input_.reset(new std::uint8_t[MethodDecoder::BUFFER_SIZE]);
    return input_.get();
}

std::uint8_t* DecoderBuffers::output() {
    if (!output_) output_.reset(new std::uint8_t[MethodDecoder::BUFFER_SIZE]);
    return output_.get();
}

CopyDecompressor& DecoderBuffers::copier() {
    // This stores just the capacity; the copier allocates its own block in its first process().
    if (!copier_) copier_ = std::make_unique<CopyDecompressor>(MethodDecoder::BUFFER_SIZE);
    return *copier_;
}

InflateDecompressor& DecoderBuffers::inflater() {
    if (!inflater_) inflater_ = std::make_unique<InflateDecompressor>();
    return *inflater_;
}

}  // namespace algorithm
