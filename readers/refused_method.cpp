/*
 * Words a compression method for refusal messages by looking its number up in the method table.
 */
#include "readers/refused_method.h"

#include "codecs/method_table.h"
#include "io/system_text.h"

namespace engine5 {

std::string methodNumberAndName(std::uint16_t method) {
    const algorithm::Method* row = algorithm::findMethod(method);
    // A null row, for a number the table lacks, must not be dereferenced.
    return io::systemtext::decimalText(method) + " (" + (row ? row->name : "unknown") + ")";
}

}  // namespace engine5
