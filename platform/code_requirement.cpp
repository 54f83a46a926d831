// The subset of the code requirement language that the system's own
// requirements use: clauses joined by "and", each one of
//   identifier "X"            (also `identifier = "X"` or unquoted)
//   anchor apple generic
//   certificate leaf[subject.CN] = "Y"
// Anything else the language allows ("or", "!", other certificate fields,
// wildcards) is understood as a clause that never holds, so an unfamiliar
// requirement admits nobody rather than more than was meant.
//
// Every requirement, with or without an anchor clause, demands a signature
// that is intact and chains to a trusted anchor: without one, the claimed
// identifier and name could have been written by anybody.
#include <vector>

#include "platform/code_signing.h"
#include "platform/string_format.h"

namespace platform {
namespace {

struct Token {
  enum class Kind { Word, Quoted, Symbol };
  Kind kind;
  std::string text;

  bool isWord(std::string_view word) const { return kind == Kind::Word && text == word; }
  bool isSymbol(char symbol) const {
    return kind == Kind::Symbol && text.size() == 1 && text[0] == symbol;
  }
  bool isValue() const { return kind == Kind::Word || kind == Kind::Quoted; }
};
using Clause = std::vector<Token>;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isSymbol(char c) { return std::string_view("[]()=!<>~").find(c) != std::string_view::npos; }

Error malformed(std::string_view text, std::string_view reason) {
  return Error(ErrorCode::InvalidFormat, "parseCodeRequirement", "",
               platform::format("The code requirement “%@” is malformed: %@.", text, reason));
}

Result<std::vector<Token>> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (isSpace(c)) {
      ++i;
    } else if (isSymbol(c)) {
      tokens.push_back({Token::Kind::Symbol, std::string(1, c)});
      ++i;
    } else if (c == '"') {
      std::string value;
      for (++i;; ++i) {
        if (i >= text.size()) return malformed(text, "a quoted string is not closed");
        if (text[i] == '"') break;
        if (text[i] == '\\' && ++i >= text.size())
          return malformed(text, "a quoted string is not closed");
        value += text[i];
      }
      tokens.push_back({Token::Kind::Quoted, std::move(value)});
      ++i;
    } else {
      const std::size_t start = i;
      while (i < text.size() && !isSpace(text[i]) && !isSymbol(text[i]) && text[i] != '"') ++i;
      tokens.push_back({Token::Kind::Word, std::string(text.substr(start, i - start))});
    }
  }
  return tokens;
}

// Splits at each "and" outside brackets and parentheses.
Result<std::vector<Clause>> splitClauses(std::string_view text, std::vector<Token> tokens) {
  std::vector<Clause> clauses(1);
  std::vector<char> open;
  for (Token& token : tokens) {
    if (token.isSymbol('[') || token.isSymbol('(')) {
      open.push_back(token.text[0] == '[' ? ']' : ')');
    } else if (token.isSymbol(']') || token.isSymbol(')')) {
      if (open.empty() || open.back() != token.text[0])
        return malformed(text, "brackets or parentheses do not pair up");
      open.pop_back();
    } else if (open.empty() && token.isWord("and")) {
      if (clauses.back().empty()) return malformed(text, "\"and\" lacks a clause before it");
      clauses.emplace_back();
      continue;
    }
    clauses.back().push_back(std::move(token));
  }
  if (!open.empty()) return malformed(text, "brackets or parentheses do not pair up");
  if (clauses.back().empty()) {
    return malformed(text, clauses.size() == 1 ? "it holds no clause"
                                               : "\"and\" lacks a clause after it");
  }
  return clauses;
}

// `identifier "X"` or `identifier = "X"`: the identifier, else none.
std::optional<std::string> identifierOf(const Clause& clause) {
  if (clause.size() == 2 && clause[0].isWord("identifier") && clause[1].isValue())
    return clause[1].text;
  if (clause.size() == 3 && clause[0].isWord("identifier") && clause[1].isSymbol('=') &&
      clause[2].isValue())
    return clause[2].text;
  return std::nullopt;
}

bool isGenericAnchor(const Clause& clause) {
  return clause.size() == 3 && clause[0].isWord("anchor") && clause[1].isWord("apple") &&
         clause[2].isWord("generic");
}

// `certificate leaf[subject.CN] = "Y"`: the name, else none.
std::optional<std::string> leafCommonNameOf(const Clause& clause) {
  if (clause.size() == 7 && clause[0].isWord("certificate") && clause[1].isWord("leaf") &&
      clause[2].isSymbol('[') && clause[3].isWord("subject.CN") && clause[4].isSymbol(']') &&
      clause[5].isSymbol('=') && clause[6].isValue())
    return clause[6].text;
  return std::nullopt;
}

// Two clauses on the same field that name different values cannot both hold.
void require(std::optional<std::string>& field, std::string value, bool& unsatisfiable) {
  if (field && *field != value) unsatisfiable = true;
  field = std::move(value);
}

}  // namespace

Result<CodeRequirement> CodeRequirement::parse(std::string_view text) {
  auto tokens = tokenize(text);
  if (!tokens) return tokens.error();
  auto clauses = splitClauses(text, std::move(*tokens));
  if (!clauses) return clauses.error();

  CodeRequirement requirement;
  requirement.text_ = std::string(text);
  for (const Clause& clause : *clauses) {
    if (auto identifier = identifierOf(clause)) {
      require(requirement.identifier_, std::move(*identifier), requirement.unsatisfiable_);
    } else if (auto commonName = leafCommonNameOf(clause)) {
      require(requirement.leafCommonName_, std::move(*commonName), requirement.unsatisfiable_);
    } else if (!isGenericAnchor(clause)) {
      requirement.unsatisfiable_ = true;
    }
  }
  return requirement;
}

bool CodeRequirement::isSatisfiedBy(const CodeIdentity& identity) const {
  if (unsatisfiable_ || !identity.anchorTrusted) return false;
  if (identifier_ && identity.signingIdentifier != *identifier_) return false;
  if (leafCommonName_ && identity.leafSubjectCommonName != *leafCommonName_) return false;
  return true;
}

std::string describeSignature(const CodeIdentity& identity) {
  if (identity.signingIdentifier.empty()) return "is not signed";
  if (!identity.anchorTrusted) return "has a signature that is damaged or not trusted";
  return platform::format("is signed as “%@” by “%@”", identity.signingIdentifier,
                          identity.leafSubjectCommonName);
}

}  // namespace platform
