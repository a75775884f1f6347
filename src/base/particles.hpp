#pragma once
// Korean particles written both ways ("이(가)", "을(를)") after a name put
// into a sentence, settled by how a reader says the name's end: a Hangul
// syllable by its final consonant, a number by the Korean reading of its last
// digit or unit, a Latin word by how it ends when said in Korean. Where none
// tells (a symbol, another script, a word said both ways) both forms stay.
// The front end settles its own sentences by the same rules.
#include <optional>
#include <string>
#include <string_view>

namespace ov {

// The final consonant's index in a Hangul syllable (0: none) of the word
// that ends just before `at`, or nothing when the word does not tell.
std::optional<int> final_sound_before(std::string_view text, size_t at);

// Every pair in the text settled where the word before it tells which form.
std::string settle_particles(std::string_view text);

}  // namespace ov
