/*
 * Turns the text of a filter or query expression into a tree and checks the parameter indexes of a
 * finished condition. The lexer runs first, and its whole token list goes to a parser object that
 * serves one parse. Control descends from OR through AND and NOT to a primary, a predicate and its
 * operands, so the depth of the call decides how tightly an operator binds. The methods share one
 * read index, which only moves forward, and one nesting counter. Failures travel up as returned
 * error texts, and a caller that gets one stops at once. The parameter check is a separate walk
 * over the tree.
 */
#include "dcps/topic/sql/parser.hpp"

#include <string>
#include <utility>
#include <vector>

namespace zorvane::dcps::topic::sql {

namespace {

using Kind = TokenKind;
using Comparison = Predicate::Comparison;
using Between = Predicate::Between;
using OperatorKind = ComparisonOperator::Kind;

// Accepts a literal or a built string. The result has no value type of its own, so it converts to
// the SqlResult of whichever method returns it.
template <class T>
tl::unexpected<std::string> failure(T&& text) {
  return tl::unexpected(std::string(std::forward<T>(text)));
}

// The kinds that can begin a condition: an operand, NOT or an opening parenthesis. The query form
// uses this to tell a missing condition from a present one, as in "ORDER BY a".
bool is_condition_start(Kind kind) {
  switch (kind) {
    case Kind::Identifier:
    case Kind::IntegerValue:
    case Kind::CharValue:
    case Kind::FloatValue:
    case Kind::String:
    case Kind::Parameter:
    case Kind::Not:
    case Kind::LeftParen:
      return true;
    default:
      return false;
  }
}

// Points into `value`, or is null when it holds another alternative; the pointer must not be used
// after `value` is moved from.
std::string* text_of(SqlValue& value) { return std::get_if<std::string>(&value); }

// The grammar over one expression's tokens, by recursive descent; the first error ends it.
class Parser {
 public:
  // Takes ownership of the tokens because parsing moves their values out, which is also why one
  // object cannot parse twice.
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  SqlResult<SqlExpression> parse(bool query_form);

 private:
  // Counts one level of nesting for as long as it lives.
  class Nesting {
   public:
    // The count rises before it is tested, so level 256 passes and level 257 is refused. The
    // destructor lowers it on every way out, error returns included.
    explicit Nesting(std::size_t& depth) : depth_(depth) { ++depth_; }
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    bool too_deep() const { return depth_ > kMaxSqlNesting; }

   private:
    std::size_t& depth_;
  };

  const Token& current_token() const { return token_at(index_); }
  // Any index past the end reads as `Eof`, so the one-token lookahead in parse_not and reads after
  // the last token need no bounds check of their own.
  const Token& token_at(std::size_t i) const { return i < tokens_.size() ? tokens_[i] : eof_; }
  Kind current() const { return current_token().kind; }
  void advance() {
    if (index_ < tokens_.size()) ++index_;
  }
  SqlResult<Token> expect(Kind kind);
  // The text of an expected `Identifier`.
  SqlResult<std::string> expect_identifier();

  SqlResult<SqlExpression::TopicExpression> parse_select();
  SqlResult<Selection> parse_selection();
  // A left-associative chain of `op`, written `word`, over the operands `operand` reads.
  SqlResult<SqlCondition> parse_chain(Kind word, LogicalOperator op,
                                      SqlResult<SqlCondition> (Parser::*operand)());
  SqlResult<SqlCondition> parse_or();
  SqlResult<SqlCondition> parse_and();
  SqlResult<SqlCondition> parse_not();
  SqlResult<SqlCondition> parse_primary();
  SqlResult<Predicate> parse_predicate();
  SqlResult<SqlValue> parse_operand();
  SqlResult<Predicate> parse_between(SqlValue left, bool negated);

  static tl::unexpected<std::string> too_deep() {
    return failure("Expression nested too deeply: more than " + std::to_string(kMaxSqlNesting) +
                   " levels");
  }

  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  // The levels open at this moment, not a total: "(a = 1) AND (b = 2)" reaches 1, while "((a =
  // 1))" reaches 2.
  std::size_t depth_ = 0;
  const Token eof_{Kind::Eof, SqlValue(std::string()), 0};
};

// On a mismatch nothing is consumed. On a match the token is moved out of the list, so its slot
// must not be read again.
SqlResult<Token> Parser::expect(Kind kind) {
  if (current() != kind) {
    return failure("Expected " + std::string(token_kind_name(kind)) + ", got " +
                   std::string(token_kind_name(current())));
  }
  Token token = index_ < tokens_.size() ? std::move(tokens_[index_]) : eof_;
  advance();
  return token;
}

SqlResult<std::string> Parser::expect_identifier() {
  auto token = expect(Kind::Identifier);
  if (!token) return tl::unexpected(std::move(token.error()));
  // Relies on the lexer storing the word of every `Identifier` as a string; std::get throws on any
  // other alternative.
  return std::move(std::get<std::string>(token->value));
}

// A SELECT is accepted in both forms; `query_form` only decides what happens otherwise. For text
// without tokens before `Eof`, the query form succeeds with neither condition nor order, while the
// filter form fails.
SqlResult<SqlExpression> Parser::parse(bool query_form) {
  SqlExpression expression;
  if (current() == Kind::Select) {
    auto topic = parse_select();
    if (!topic) return tl::unexpected(std::move(topic.error()));
    expression.form = std::move(*topic);
  } else if (!query_form) {
    if (!is_condition_start(current())) return failure("Expected condition for filter expression");
    auto condition = parse_or();
    if (!condition) return tl::unexpected(std::move(condition.error()));
    expression.form = SqlExpression::FilterExpression{std::move(*condition)};
  } else {
    SqlExpression::QueryExpression query;
    // A token that cannot start a condition is not an error yet: ")" skips both optional parts and
    // is then refused by the final check as "Expected Eof, got RightParen".
    if (is_condition_start(current())) {
      auto condition = parse_or();
      if (!condition) return tl::unexpected(std::move(condition.error()));
      query.condition = std::move(*condition);
    }
    // ORDER and BY are two tokens of the same kind, hence the same test twice.
    if (current() == Kind::OrderBy) {
      advance();
      if (current() != Kind::OrderBy) return failure("Expected BY after ORDER");
      advance();
      std::vector<std::string> fields;
      // Reads at least one field. The list is empty only on the first pass, so later passes step
      // over the comma that kept the loop going; "a," then fails with "Expected Identifier, got
      // Eof".
      do {
        if (!fields.empty()) advance();  // the comma
        auto field = expect_identifier();
        if (!field) return tl::unexpected(std::move(field.error()));
        fields.push_back(std::move(*field));
      } while (current() == Kind::Comma);
      query.order_by = std::move(fields);
    }
    expression.form = std::move(query);
  }
  // Text after a complete expression is refused, not ignored: acting on a prefix of what the
  // application wrote would filter by a condition it did not write.
  if (auto end = expect(Kind::Eof); !end) return tl::unexpected(std::move(end.error()));
  return expression;
}

SqlResult<SqlExpression::TopicExpression> Parser::parse_select() {
  if (auto select = expect(Kind::Select); !select) return tl::unexpected(std::move(select.error()));
  SqlExpression::TopicExpression topic;
  if (current() == Kind::Asterisk) {
    advance();
  } else {
    std::vector<SubjectFieldSpec> fields;
    do {
      if (!fields.empty()) advance();  // the comma
      auto name = expect_identifier();
      if (!name) return tl::unexpected(std::move(name.error()));
      SubjectFieldSpec selected{SubjectFieldSpec::Kind::Field, std::move(*name), {}};
      if (current() == Kind::As) {
        advance();
        auto alias = expect_identifier();
        if (!alias) return tl::unexpected(std::move(alias.error()));
        selected.kind = SubjectFieldSpec::Kind::FieldAsAlias;
        selected.alias = std::move(*alias);
      } else if (current() == Kind::Identifier) {
        // A second word without AS is an alias too: "x AS y, z w FROM T" gives `FieldAsAlias` for
        // x and `FieldAlias` for z. FROM has its own kind, so it is not taken for an alias.
        selected.kind = SubjectFieldSpec::Kind::FieldAlias;
        selected.alias = std::get<std::string>(current_token().value);
        advance();
      }
      fields.push_back(std::move(selected));
    } while (current() == Kind::Comma);
    topic.aggregation = std::move(fields);
  }
  if (auto from = expect(Kind::From); !from) return tl::unexpected(std::move(from.error()));
  auto selection = parse_selection();
  if (!selection) return tl::unexpected(std::move(selection.error()));
  topic.selection = std::move(*selection);
  if (current() == Kind::Where) {
    advance();
    auto condition = parse_or();
    if (!condition) return tl::unexpected(std::move(condition.error()));
    topic.where_clause = std::move(*condition);
  }
  // One semicolon at most; a second one reaches the end check in parse and is refused.
  if (current() == Kind::Semicolon) advance();
  return topic;
}

// Reads one topic, then recurses for what follows a join, so joins group to the right: "A NATURAL
// JOIN B NATURAL JOIN C" is A joined with the selection (B joined with C).
SqlResult<Selection> Parser::parse_selection() {
  if (current() != Kind::Identifier && current() != Kind::String) {
    return failure("Expected topic name (Identifier or String)");
  }
  Selection selection;
  selection.topic = std::get<std::string>(current_token().value);
  advance();
  if (current() == Kind::Natural) {
    advance();
    if (current() == Kind::Inner) {
      advance();
      selection.join = NaturalJoin::NaturalInner;
    } else {
      selection.join = NaturalJoin::Natural;
    }
    if (auto join = expect(Kind::Join); !join) return tl::unexpected(std::move(join.error()));
  } else if (current() == Kind::Inner) {
    // The first pass consumes the INNER already seen; the other two demand NATURAL and JOIN in
    // that order.
    for (Kind kind : {Kind::Inner, Kind::Natural, Kind::Join}) {
      if (auto word = expect(kind); !word) return tl::unexpected(std::move(word.error()));
    }
    selection.join = NaturalJoin::InnerNatural;
  }
  if (!selection.join) return selection;
  // Each join holds its level while its right side is read, so 256 joins in a row pass and one
  // more is refused. The levels are released before a WHERE condition is parsed.
  const Nesting level(depth_);
  if (level.too_deep()) return too_deep();
  auto right = parse_selection();
  if (!right) return tl::unexpected(std::move(right.error()));
  selection.right = std::make_shared<const Selection>(std::move(*right));
  return selection;
}

// Each pass wraps everything read so far as the left child: "a = 1 OR b = 2 OR c = 3" becomes ((a
// OR b) OR c). Being a loop, it uses neither stack nor nesting levels per operand, but the tree
// grows deep on its left side, so code walking it should not recurse down that side.
SqlResult<SqlCondition> Parser::parse_chain(Kind word, LogicalOperator op,
                                            SqlResult<SqlCondition> (Parser::*operand)()) {
  auto left = (this->*operand)();
  if (!left) return left;
  while (current() == word) {
    advance();
    auto right = (this->*operand)();
    if (!right) return right;
    *left = SqlCondition{SqlCondition::Logical(make_condition(std::move(*left)), op,
                                               make_condition(std::move(*right)))};
  }
  return left;
}

SqlResult<SqlCondition> Parser::parse_or() {
  return parse_chain(Kind::Or, LogicalOperator::Or, &Parser::parse_and);
}

SqlResult<SqlCondition> Parser::parse_and() {
  return parse_chain(Kind::And, LogicalOperator::And, &Parser::parse_not);
}

SqlResult<SqlCondition> Parser::parse_not() {
  // "x NOT BETWEEN" starts with its operand and is handled in parse_predicate. A condition that
  // itself starts with NOT BETWEEN goes on to parse_operand, which refuses the NOT.
  if (current() != Kind::Not || token_at(index_ + 1).kind == Kind::Between) return parse_primary();
  const Nesting level(depth_);
  if (level.too_deep()) return too_deep();
  advance();
  // Takes one primary only, so "NOT a = 1 AND b = 2" negates just the first comparison, and a
  // second NOT needs parentheses. The level taken above is still held here: "NOT (a = 1)" uses
  // two.
  auto inner = parse_primary();
  if (!inner) return inner;
  return SqlCondition{SqlCondition::Not{make_condition(std::move(*inner))}};
}

// An opening parenthesis always begins a grouped condition, never an operand, so "(a) = 1" fames
// at the ")" with "Expected comparison operator".
SqlResult<SqlCondition> Parser::parse_primary() {
  if (current() != Kind::LeftParen) {
    auto predicate = parse_predicate();
    if (!predicate) return tl::unexpected(std::move(predicate.error()));
    return SqlCondition{std::move(*predicate)};
  }
  const Nesting level(depth_);
  if (level.too_deep()) return too_deep();
  advance();
  auto inner = parse_or();
  if (!inner) return inner;
  if (auto close = expect(Kind::RightParen); !close) {
    return tl::unexpected(std::move(close.error()));
  }
  return SqlCondition{SqlCondition::Parenthesized{make_condition(std::move(*inner))}};
}

// Moves the value out of the token list and steps past it. The kind has to be looked at first,
// since the token is spent afterwards.
SqlResult<SqlValue> Parser::parse_operand() {
  const Token& token = current_token();
  switch (token.kind) {
    case Kind::Identifier:
    case Kind::IntegerValue:
    case Kind::CharValue:
    case Kind::FloatValue:
    case Kind::String:
    case Kind::Parameter: {
      SqlValue value = index_ < tokens_.size() ? std::move(tokens_[index_].value) : token.value;
      advance();
      return value;
    }
    default: {
      auto error = failure(
          "Expected parameter, but found token type: " + std::string(token_kind_name(token.kind)) +
          ", value: " + token.value.debug_string());
      advance();
      return error;
    }
  }
}

// Expects BETWEEN as the current token, any NOT having been consumed by the caller. It takes the
// AND between the bounds itself, so in "x BETWEEN 1 AND 5 AND y = 2" only the second AND reaches
// parse_and. The bounds are kept as written, without comparing them.
SqlResult<Predicate> Parser::parse_between(SqlValue left, bool negated) {
  if (auto between = expect(Kind::Between); !between) {
    return tl::unexpected(std::move(between.error()));
  }
  auto low = parse_operand();
  if (!low) return tl::unexpected(std::move(low.error()));
  if (auto conjunction = expect(Kind::And); !conjunction) {
    return tl::unexpected(std::move(conjunction.error()));
  }
  auto high = parse_operand();
  if (!high) return tl::unexpected(std::move(high.error()));
  // Tested after the bounds, so "5 BETWEEN 1" reports the missing AND rather than the left side.
  std::string* field = text_of(left);
  if (field == nullptr) return failure("BETWEEN predicate requires field name on left side");
  return Predicate{Between{std::move(*field), negated, std::move(*low), std::move(*high)}};
}

SqlResult<Predicate> Parser::parse_predicate() {
  auto left = parse_operand();
  if (!left) return tl::unexpected(std::move(left.error()));
  switch (current()) {
    // After an operand, NOT can only introduce BETWEEN: "x NOT LIKE" fails with "Expected Between,
    // got Like".
    case Kind::Not:
      advance();
      return parse_between(std::move(*left), true);
    case Kind::Between:
      return parse_between(std::move(*left), false);
    case Kind::Like: {
      advance();
      auto right = parse_operand();
      if (!right) return tl::unexpected(std::move(right.error()));
      // Points into `right`, so the pattern must be compiled before `right` is moved into the
      // comparison. A parameter such as %0 is refused here, because its text is not known while
      // parsing.
      const std::string* text = text_of(*right);
      if (text == nullptr) return failure("LIKE pattern must be a string");
      auto pattern = LikePattern::compile(*text);
      if (!pattern) return tl::unexpected(std::move(pattern.error()));
      return Predicate{Comparison{std::move(*left),
                                  ComparisonOperator{OperatorKind::Like, std::move(*pattern)},
                                  std::move(*right)}};
    }
    default:
      break;
  }
  OperatorKind kind;
  switch (current()) {
    case Kind::Equal:
      kind = OperatorKind::Equal;
      break;
    case Kind::Greater:
      kind = OperatorKind::Greater;
      break;
    case Kind::GreaterEqual:
      kind = OperatorKind::GreaterEqual;
      break;
    case Kind::Less:
      kind = OperatorKind::Less;
      break;
    case Kind::LessEqual:
      kind = OperatorKind::LessEqual;
      break;
    case Kind::NotEqual:
      kind = OperatorKind::NotEqual;
      break;
    // An operand alone is not a condition: "x" by itself ends here.
    default:
      return failure("Expected comparison operator");
  }
  advance();
  auto right = parse_operand();
  if (!right) return tl::unexpected(std::move(right.error()));
  // The empty braces give an empty LikePattern, which matches nothing.
  return Predicate{Comparison{std::move(*left), ComparisonOperator{kind, {}}, std::move(*right)}};
}

// The first parameter of `value` at or beyond `count`, as the check's error.
SqlResult<void> check_operand(const SqlValue& value, std::size_t count) {
  // Indexes start at zero: with a count of 2, %0 and %1 pass and %2 fails. Values that are not
  // parameters always pass.
  const auto* parameter = std::get_if<infrastructure::Parameter>(&value);
  if (parameter == nullptr || parameter->index < count) return {};
  return failure("Parameter %" + std::to_string(parameter->index) + " not found: only " +
                 std::to_string(count) + " parameters provided");
}

}  // namespace

SqlResult<SqlExpression> parse_sql_expression(std::string_view text, bool query_form) {
  auto tokens = Lexer::tokenize(text);
  if (!tokens) return tl::unexpected(std::move(tokens.error()));
  return Parser(std::move(*tokens)).parse(query_form);
}

// Chains are walked through their left spine in a loop, so a long AND or OR chain does not deepen
// the stack. Recursion is left for right operands, NOTs and parentheses, whose nesting the parser
// has bounded.
SqlResult<void> check_expression_parameters(const SqlCondition& condition, std::size_t count) {
  if (std::get_if<SqlCondition::Logical>(&condition.node) != nullptr) {
    const LeftSpine spine = left_spine(condition);
    if (auto r = check_expression_parameters(*spine.bottom, count); !r) return r;
    // Goes from the last link to the first so that operands are checked in written order and the
    // leftmost bad parameter is the one reported.
    for (std::size_t i = spine.links.size(); i-- > 0;) {
      if (auto r = check_expression_parameters(*spine.links[i]->right, count); !r) return r;
    }
    return {};
  }
  if (const auto* negation = std::get_if<SqlCondition::Not>(&condition.node)) {
    return check_expression_parameters(*negation->inner, count);
  }
  if (const auto* group = std::get_if<SqlCondition::Parenthesized>(&condition.node)) {
    return check_expression_parameters(*group->inner, count);
  }
  const auto& predicate = std::get<Predicate>(condition.node);
  if (const auto* comparison = std::get_if<Comparison>(&predicate.node)) {
    if (auto r = check_operand(comparison->left, count); !r) return r;
    return check_operand(comparison->right, count);
  }
  // The field of a BETWEEN is a plain name and cannot be a parameter, so only the bounds are
  // checked.
  const auto& between = std::get<Between>(predicate.node);
  if (auto r = check_operand(between.low, count); !r) return r;
  return check_operand(between.high, count);
}

}  // namespace zorvane::dcps::topic::sql
