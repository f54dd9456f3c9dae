// Embeds data/word_list.txt byte for byte: the assembler includes the file, so no generated source holds
// a quarter of a megabyte of numbers and a change of the list rebuilds this file alone.
#include "services/built_in_word_list.h"

// KC_WORD_LIST_FILE is the list's absolute path, set by the build (a path without double quotes).
__asm__(".pushsection .rodata\n"
        ".global kc_built_in_word_list_begin\n"
        "kc_built_in_word_list_begin:\n"
        ".incbin \"" KC_WORD_LIST_FILE "\"\n"
        ".global kc_built_in_word_list_end\n"
        "kc_built_in_word_list_end:\n"
        ".byte 0\n"
        ".popsection\n");

extern "C" const char kc_built_in_word_list_begin[];
extern "C" const char kc_built_in_word_list_end[];

namespace kc::services {

std::string_view BuiltInWordList()
{
    return {kc_built_in_word_list_begin, static_cast<size_t>(kc_built_in_word_list_end - kc_built_in_word_list_begin)};
}

} // namespace kc::services
