#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::acquisition {

// One list-page pattern as a chain of steps, matched in time linear in the
// page whatever it holds. It finds exactly what the regular expression of
// the same chain finds (case-insensitive, "." not matching a line feed,
// leftmost match first, lazy gaps, global), because of the shape it allows:
//   - it starts with a text;
//   - a gap (".*?", capturing or not) is always followed by a text;
//   - texts hold a line feed only as their last character;
//   - blanks ("\s*") only follow a text that ends in a line feed and come
//     right before a text that does not start with a blank.
// In that shape the first fitting occurrence of each text decides the
// match: when it leads nowhere, no later one on the same line can. So
// every text is searched only forward from where its last search ended,
// instead of once per start position and line as a backtracking engine
// does on a page without line breaks.
class PageTextPattern {
  public:
    struct Step {
        enum class Kind { Text, Gap, Blanks };
        Kind kind;
        std::string_view text{}; // Text: UTF-8, ASCII letters in lower case
        int group = 0;           // Gap: the group it captures from 1; 0 for none
    };

    // A page prepared once for every pattern run over it: its UTF-8 form
    // (GBK converted as the regular expressions see it) and the same with
    // ASCII letters in lower case.
    class Subject {
      public:
        explicit Subject(std::string_view gbkPage);

      private:
        friend class PageTextPattern;
        std::string m_utf8;
        std::string m_folded;
    };

    // The steps must have the shape above (checked: a step list that does
    // not is a programming error and aborts).
    explicit PageTextPattern(std::vector<Step> steps);

    int groupCount() const { return m_groupCount; }

    // The GBK text of groups 1..groupCount() of every match, left to right.
    std::vector<std::vector<std::string>> findAll(const Subject& subject) const;

  private:
    std::vector<Step> m_steps;
    int m_groupCount = 0;
};

} // namespace quillon::acquisition
