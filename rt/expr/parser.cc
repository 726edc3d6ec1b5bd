/*
 * Expression text is parsed by recursive descent into a node tree. The constructor reads the first
 * token into cur_. Each Parse method consumes tokens through Advance and leaves cur_ on the first
 * token it did not use. Faults throw SyntaxError with a 1-based position. A read-only parse throws
 * a refused SyntaxError for assignments, ++ and --, messages, macros, and calls to functions not
 * registered as read-only. Nest bounds recursion depth and Check bounds the height of each node
 * built; scopes_ lets names inside code blocks resolve to parameter slots.
 */
#include "rt/expr/parser.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/base/date.h"
#include "rt/expr/nodes.h"
#include "rt/expr/registry.h"
#include "rt/expr/token_tables.h"

namespace tavix::rt::expr::internal {

using base::Value;

namespace {

// These are the kinds accepted as targets of assignments and ++/--. Callers run this check before
// AsLValue applies its static_cast.
bool IsAssignable(const NodePtr& n) {
  switch (n->kind()) {
    case Node::Kind::kName:
    case Node::Kind::kMemvar:
    case Node::Kind::kField:
    case Node::Kind::kParam:
    case Node::Kind::kIndex:
      return true;
    default:
      return false;
  }
}

// Ownership moves into the LValueNode pointer; this is valid only for the kinds IsAssignable
// accepts.
std::unique_ptr<LValueNode> AsLValue(NodePtr n) {
  return std::unique_ptr<LValueNode>(static_cast<LValueNode*>(n.release()));
}

class Parser {
 public:
  Parser(std::string_view text, bool read_only) : lex_(text), read_only_(read_only) { Advance(); }

  // The whole text must be a single expression. A top-level comma is refused, since a list needs
  // parentheses, and so is anything left after the expression.
  NodePtr ParseTop() {
    if (cur_.kind == Tok::kEnd) {
      Fail(cur_.pos, "empty expression");
    }
    NodePtr n = ParseExpr();
    if (cur_.kind == Tok::kComma) {
      Fail(cur_.pos, "a list of expressions needs parentheses");
    }
    ExpectEnd();
    return n;
  }

 private:
  // Tracks the nesting depth of one recursive step.
  class Nest {
   public:
    // The depth is counted on entry and undone by the destructor. This caps recursion both by
    // kMaxNesting and by the remaining native stack.
    explicit Nest(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxNesting || StackNearLimit()) {
        p_.Fail(p_.cur_.pos, "expression too complex (nested too deeply)");
      }
    }
    ~Nest() { --p_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    Parser& p_;
  };

  void Advance() { cur_ = lex_.Next(); }

  // Positions are zero-based internally, but SyntaxError carries them 1-based.
  [[noreturn]] void Fail(size_t pos, std::string message) {
    throw SyntaxError{pos + 1, std::move(message)};
  }

  // In a read-only compile, refuses what stands at `pos`.
  void RefuseIfReadOnly(size_t pos, std::string what) {
    if (read_only_) {
      throw SyntaxError{pos + 1, std::move(what), /*refused=*/true};
    }
  }
  void CheckCallable(size_t pos, const std::string& name) {
    if (!read_only_) {
      return;
    }
    // In read-only mode, an unregistered name is refused outright rather than left to fail later.
    const RegisteredFunction* fn = Lookup(name);
    if (fn == nullptr) {
      RefuseIfReadOnly(pos, name + "() is not a known function");
    } else if (fn->capability != Capability::kReadOnly) {
      RefuseIfReadOnly(pos, name + "() is not a read-only function");
    }
  }

  [[noreturn]] void Expected(std::string_view what) {
    // At the end of the text, the message names the token kind; otherwise it quotes the token's
    // exact source slice.
    std::string found(TokName(cur_.kind));
    if (cur_.kind != Tok::kEnd) {
      found = "'" + std::string(lex_.text().substr(cur_.pos, cur_.len)) + "'";
    }
    Fail(cur_.pos, "expected " + std::string(what) + ", found " + found);
  }

  void Expect(Tok kind, std::string_view what) {
    if (cur_.kind != kind) {
      Expected(what);
    }
    Advance();
  }

  void ExpectEnd() {
    if (cur_.kind == Tok::kEnd) {
      return;
    }
    // When two operands stand side by side (for example "a b"), the error gets its own, clearer
    // message.
    if (StartsOperand(cur_.kind)) {
      Fail(cur_.pos, "expected an operator between two operands");
    }
    Expected("an operator or the end of the text");
  }

  NodePtr Check(NodePtr n) {
    if (n->height > kMaxHeight) {
      Fail(cur_.pos, "expression too complex (too many operations)");
    }
    return n;
  }

  NodePtr ParseExpr();
  NodePtr ParseBinary(int min_level);
  NodePtr ParseUnary();
  NodePtr ParsePostfix(NodePtr n);
  NodePtr ParsePrimary();
  NodePtr ParseIdentifier();
  NodePtr ParseAfterArrow(std::string alias, NodePtr area, size_t arrow_pos);
  NodePtr ParseBraces();
  NodePtr ParseBlock(size_t open_pos);
  std::vector<NodePtr> ParseList(Tok close, std::string_view what);
  NodePtr ParseIif(size_t pos);
  NodePtr ParseParenthesised();
  std::optional<size_t> FindParam(const std::string& name) const;

  Lexer lex_;
  bool read_only_;
  Token cur_;
  int depth_ = 0;
  std::vector<std::vector<std::string>> scopes_;  // block parameters, outermost first
};

// Assignment is right-associative because the right side recurses into ParseExpr, so a := b := c
// is parsed as a := (b := c). The left side is parsed at binary level 2 and must be assignable
// before the read-only refusal is checked. CompoundOf gives the operator of a compound form, or
// nullopt for a plain assignment.
NodePtr Parser::ParseExpr() {
  Nest nest(*this);
  NodePtr left = ParseBinary(2);
  if (!IsAssign(cur_.kind)) {
    return left;
  }
  if (!IsAssignable(left)) {
    Fail(cur_.pos, "the left side of an assignment must be a variable, field or element");
  }
  RefuseIfReadOnly(cur_.pos, "an assignment is not allowed");
  std::optional<BinaryOp> op = CompoundOf(cur_.kind);
  Advance();
  NodePtr rhs = ParseExpr();
  return Check(MakeAssign(AsLValue(std::move(left)), op, std::move(rhs)));
}

// This is precedence climbing. Level 0 means the token is not a binary operator. The right operand
// is parsed at level + 1, so operators of one level group to the left: a - b - c is (a - b) - c.
// AND and OR get their own node kinds.
NodePtr Parser::ParseBinary(int min_level) {
  NodePtr left = ParseUnary();
  for (;;) {
    int level = BinaryLevel(cur_.kind);
    if (level == 0 || level < min_level) {
      return left;
    }
    Tok op = cur_.kind;
    Advance();
    NodePtr right = ParseBinary(level + 1);
    if (op == Tok::kAnd) {
      left = MakeAnd(std::move(left), std::move(right));
    } else if (op == Tok::kOr) {
      left = MakeOr(std::move(left), std::move(right));
    } else {
      left = MakeBinary(BinaryOf(op), std::move(left), std::move(right));
    }
    left = Check(std::move(left));
  }
}

NodePtr Parser::ParseUnary() {
  Nest nest(*this);
  switch (cur_.kind) {
    case Tok::kMinus:
      Advance();
      return Check(MakeNegate(ParseUnary()));
    case Tok::kPlus:
      Advance();
      // Unary plus builds no node at all.
      return ParseUnary();
    case Tok::kNot:
      Advance();
      // .NOT. takes a whole operand of binary level 5 and above, not just a primary.
      return Check(MakeNot(ParseBinary(5)));
    case Tok::kInc:
    case Tok::kDec: {
      RefuseIfReadOnly(cur_.pos, "++ and -- are not allowed");
      bool increment = cur_.kind == Tok::kInc;
      Advance();
      // The position is captured after the ++ or -- token, so an error points at the target.
      size_t pos = cur_.pos;
      NodePtr target = ParsePostfix(ParsePrimary());
      if (!IsAssignable(target)) {
        Fail(pos, "++ and -- need a variable, field or element");
      }
      return Check(MakeIncDec(AsLValue(std::move(target)), increment, true));
    }
    default:
      return ParsePostfix(ParsePrimary());
  }
}

// The loop lets postfix forms chain, as in a[1][2]:m()++. The comma form a[1,2] builds the same
// nested index nodes as a[1][2].
NodePtr Parser::ParsePostfix(NodePtr n) {
  for (;;) {
    switch (cur_.kind) {
      case Tok::kLBracket: {
        Advance();
        do {
          if (cur_.kind == Tok::kRBracket || cur_.kind == Tok::kComma) {
            Expected("an index");
          }
          size_t pos = cur_.pos;
          NodePtr index = ParseExpr();
          // A constant numeric index into a list literal is checked at compile time: {10,20}[3]
          // fails because 3 < 3 is false. The negated test also rejects NaN. Only the first index
          // can match, since after it n is an index node.
          if (n->kind() == Node::Kind::kList && index->kind() == Node::Kind::kConst &&
              index->ConstValue().IsNumber()) {
            double i = index->ConstValue().number().AsDouble();
            if (!(i >= 1 && i < static_cast<double>(n->ListLength()) + 1)) {
              Fail(pos, "index out of the list's bounds");
            }
          }
          n = Check(MakeIndex(std::move(n), std::move(index)));
        } while (cur_.kind == Tok::kComma && (Advance(), true));
        Expect(Tok::kRBracket, "']'");
        break;
      }
      case Tok::kColon: {
        RefuseIfReadOnly(cur_.pos, "a message (:) is not allowed");
        Advance();
        if (cur_.kind != Tok::kIdent) {
          Expected("a message name");
        }
        std::string message = cur_.text;
        Advance();
        std::vector<NodePtr> args;
        // A message without parentheses is sent with no arguments.
        if (cur_.kind == Tok::kLParen) {
          Advance();
          args = ParseList(Tok::kRParen, "')'");
        }
        n = Check(MakeMessage(std::move(n), std::move(message), std::move(args)));
        break;
      }
      case Tok::kInc:
      case Tok::kDec:
        RefuseIfReadOnly(cur_.pos, "++ and -- are not allowed");
        if (!IsAssignable(n)) {
          Fail(cur_.pos, "++ and -- need a variable, field or element");
        }
        n = Check(MakeIncDec(AsLValue(std::move(n)), cur_.kind == Tok::kInc, false));
        Advance();
        break;
      default:
        return n;
    }
  }
}

NodePtr Parser::ParsePrimary() {
  Nest nest(*this);
  Token t = cur_;
  switch (t.kind) {
    case Tok::kNumber: {
      Advance();
      NodePtr n = MakeConst(t.number);
      // When a number comes before ->, it is used as the work-area operand.
      if (cur_.kind == Tok::kArrow) {
        size_t arrow = cur_.pos;
        Advance();
        return ParseAfterArrow(std::string(), std::move(n), arrow);
      }
      return n;
    }
    case Tok::kString:
      Advance();
      return MakeConst(std::move(t.text));
    case Tok::kLBracket: {
      // In operand position, '[' begins a bracket-delimited string, which the lexer re-reads from
      // the bracket's position.
      Token s = lex_.BracketString(t.pos);
      Advance();
      return MakeConst(std::move(s.text));
    }
    case Tok::kDate: {
      Advance();
      // A date with all fields zero is the empty date; any other date must be a valid calendar
      // date.
      if (t.year == 0 && t.month == 0 && t.day == 0) {
        return MakeConst(base::Date{});
      }
      base::Date d = base::MakeDate(t.year, t.month, t.day);
      if (d.empty()) {
        Fail(t.pos, "invalid date");
      }
      return MakeConst(d);
    }
    case Tok::kTrue:
    case Tok::kFalse:
      Advance();
      return MakeConst(t.kind == Tok::kTrue);
    case Tok::kLParen:
      return ParseParenthesised();
    case Tok::kLBrace:
      return ParseBraces();
    case Tok::kAmp:
      RefuseIfReadOnly(cur_.pos, "a macro (&) is not allowed");
      Advance();
      if (cur_.kind == Tok::kIdent) {
        std::string name = cur_.text;
        Advance();
        return MakeMacro(std::move(name), nullptr);
      }
      if (cur_.kind == Tok::kLParen) {
        size_t open = cur_.pos;
        Advance();
        std::vector<NodePtr> items = ParseList(Tok::kRParen, "')'");
        if (items.empty()) {
          Fail(open, "empty parentheses");
        }
        // The items of &( ... ) form one sequence node that supplies the macro text.
        NodePtr text = MakeSequence(std::move(items));
        return Check(MakeMacro(std::string(), std::move(text)));
      }
      // Expected never returns, so control cannot fall into the kIdent case.
      Expected("a name or '(' after '&'");
    case Tok::kIdent:
      return ParseIdentifier();
    default:
      Expected("an operand");
  }
}

// A parenthesised comma list becomes a sequence node. Unlike ParseList, it refuses empty slots.
// When -> follows, the sequence is the area operand.
NodePtr Parser::ParseParenthesised() {
  size_t open = cur_.pos;
  Advance();
  if (cur_.kind == Tok::kRParen) {
    Fail(open, "empty parentheses");
  }
  std::vector<NodePtr> items;
  for (;;) {
    if (cur_.kind == Tok::kComma || cur_.kind == Tok::kRParen) {
      Expected("an expression");
    }
    items.push_back(ParseExpr());
    if (cur_.kind != Tok::kComma) {
      break;
    }
    Advance();
  }
  Expect(Tok::kRParen, "')'");
  NodePtr n = Check(MakeSequence(std::move(items)));
  if (cur_.kind == Tok::kArrow) {
    size_t arrow = cur_.pos;
    Advance();
    return ParseAfterArrow(std::string(), std::move(n), arrow);
  }
  return n;
}

NodePtr Parser::ParseIdentifier() {
  Token t = cur_;
  Advance();
  const std::string& name = t.text;
  if (cur_.kind == Tok::kLParen) {
    // IIF and IF are parsed specially so that a constant condition can be folded.
    if (name == "IIF" || name == "IF") {
      return ParseIif(t.pos);
    }
    Advance();
    std::vector<NodePtr> args = ParseList(Tok::kRParen, "')'");
    // Only PCOUNT() with no arguments becomes the dedicated node; with arguments, it is an
    // ordinary call.
    if (name == "PCOUNT" && args.empty()) {
      return MakePcount();
    }
    CheckCallable(t.pos, name);
    return Check(MakeCall(name, std::move(args), read_only_));
  }
  if (cur_.kind == Tok::kArrow) {
    size_t arrow = cur_.pos;
    Advance();
    return ParseAfterArrow(name, nullptr, arrow);
  }
  // NIL is a keyword only when it is not followed by ( or ->.
  if (name == "NIL") {
    return MakeConst(Value());
  }
  // Block parameters shadow same-named variables and fields.
  if (std::optional<size_t> slot = FindParam(name)) {
    return MakeParam(*slot, name);
  }
  return MakeName(name);
}

// After "alias->": a name, or a parenthesised expression evaluated in that area.
NodePtr Parser::ParseAfterArrow(std::string alias, NodePtr area, size_t arrow_pos) {
  // FIELD/_FIELD and M/MEMVAR are reserved aliases that always take a plain name. Any other alias
  // followed by ( evaluates the list in that area. area is non-null only when the alias came from
  // a number or a parenthesised expression.
  bool is_field = alias == "FIELD" || alias == "_FIELD";
  bool is_memvar = alias == "M" || alias == "MEMVAR";
  if (cur_.kind == Tok::kLParen && !is_field && !is_memvar) {
    Advance();
    std::vector<NodePtr> items = ParseList(Tok::kRParen, "')'");
    if (items.empty()) {
      Fail(arrow_pos, "empty parentheses after '->'");
    }
    NodePtr body = MakeSequence(std::move(items));
    return Check(MakeAliasedExpr(std::move(alias), std::move(area), std::move(body)));
  }
  if (cur_.kind != Tok::kIdent) {
    Expected("a field name after '->'");
  }
  std::string name = cur_.text;
  Advance();
  if (cur_.kind == Tok::kArrow) {
    Fail(cur_.pos, "only one alias may precede a name");
  }
  if (is_field) {
    return MakeCurrentField(std::move(name));
  }
  if (is_memvar) {
    return MakeMemvar(std::move(name));
  }
  if (area) {
    return Check(MakeAreaField(std::move(area), std::move(name)));
  }
  return MakeAliasField(std::move(alias), std::move(name));
}

NodePtr Parser::ParseIif(size_t pos) {
  Advance();  // "("
  std::vector<NodePtr> args = ParseList(Tok::kRParen, "')'");
  // Empty slots count toward the three, since ParseList fills them with NIL.
  if (args.size() != 3) {
    Fail(pos, "IIF needs three arguments");
  }
  // With a constant logical condition, the chosen branch replaces the whole IIF and the other
  // branch is dropped. A constant of any other type fails at compile time.
  if (args[0]->kind() == Node::Kind::kConst) {
    const Value& c = args[0]->ConstValue();
    if (!c.IsLogical()) {
      Fail(pos, "the IIF condition is a constant that is not logical");
    }
    return std::move(c.logical() ? args[1] : args[2]);
  }
  return Check(MakeIif(std::move(args[0]), std::move(args[1]), std::move(args[2])));
}

// Items separated by commas up to `close` (consumed); an empty slot is NIL.
std::vector<NodePtr> Parser::ParseList(Tok close, std::string_view what) {
  std::vector<NodePtr> items;
  if (cur_.kind == close) {
    Advance();
    return items;
  }
  for (;;) {
    if (cur_.kind == Tok::kComma || cur_.kind == close) {
      items.push_back(MakeConst(Value()));
    } else {
      items.push_back(ParseExpr());
    }
    if (cur_.kind == Tok::kComma) {
      Advance();
      continue;
    }
    Expect(close, what);
    return items;
  }
}

NodePtr Parser::ParseBraces() {
  size_t open = cur_.pos;
  Advance();
  // "{|" begins a code block; any other '{' begins a list literal.
  if (cur_.kind == Tok::kPipe) {
    return ParseBlock(open);
  }
  return Check(MakeList(ParseList(Tok::kRBrace, "'}'")));
}

NodePtr Parser::ParseBlock(size_t open_pos) {
  Advance();  // the first "|"
  std::vector<std::string> params;
  if (cur_.kind != Tok::kPipe) {
    for (;;) {
      if (cur_.kind != Tok::kIdent) {
        Expected("a parameter name");
      }
      params.push_back(cur_.text);
      Advance();
      if (cur_.kind != Tok::kComma) {
        break;
      }
      Advance();
    }
  }
  Expect(Tok::kPipe, "'|'");
  if (cur_.kind == Tok::kRBrace) {
    Fail(cur_.pos, "empty block");
  }
  // Slots are numbered across all open scopes, outermost first, and outer_slots counts the
  // parameters of the enclosing blocks. In {|x| {|y| x + y}}, x is slot 0, y is slot 1, and the
  // inner block's outer_slots is 1.
  auto code = std::make_shared<BlockCode>();
  for (const auto& scope : scopes_) {
    code->outer_slots += scope.size();
  }
  code->params = params.size();
  scopes_.push_back(std::move(params));
  for (;;) {
    if (cur_.kind == Tok::kComma || cur_.kind == Tok::kRBrace) {
      Expected("an expression");
    }
    code->body.push_back(ParseExpr());
    if (cur_.kind != Tok::kComma) {
      break;
    }
    Advance();
  }
  // The scope is popped before the closing brace is checked. The stored source runs from '{' to
  // '}' inclusive.
  scopes_.pop_back();
  size_t close = cur_.pos;
  Expect(Tok::kRBrace, "'}'");
  code->source = std::string(lex_.text().substr(open_pos, close + 1 - open_pos));
  return Check(MakeBlock(std::move(code)));
}

// The search runs from the innermost scope outward and from the end of each list. Inner names
// therefore shadow outer ones, and a name repeated within one list resolves to its later slot.
std::optional<size_t> Parser::FindParam(const std::string& name) const {
  size_t offset = 0;
  std::vector<size_t> offsets;
  for (const auto& scope : scopes_) {
    offsets.push_back(offset);
    offset += scope.size();
  }
  for (size_t s = scopes_.size(); s-- > 0;) {
    const auto& scope = scopes_[s];
    for (size_t j = scope.size(); j-- > 0;) {
      if (scope[j] == name) {
        return offsets[s] + j;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// Each call uses its own Parser, so no parse state carries from one text to the next.
NodePtr Parse(std::string_view text, bool read_only) { return Parser(text, read_only).ParseTop(); }

}  // namespace tavix::rt::expr::internal
