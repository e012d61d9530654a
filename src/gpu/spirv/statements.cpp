// Statements: block scopes, local variables and structured control flow.
#include <array>
#include <limits>
#include <string>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

// Code after a return, break or discard still needs a label in SPIR-V, so it gets a fresh block
// that nothing branches to. appendInstr does not do this itself, hence the calls before direct
// appends.
void openBlock(SpirvBuilder& b) {
  if (b.blockClosed) startBlock(b, newId(b));
}

// Ends the current block with a terminator. Opening a block first matters for source such as
// "return; break;": the second terminator lands in a block of its own instead of following the
// first one.
void closeWith(SpirvBuilder& b, std::uint16_t opcode, std::span<const std::uint32_t> operands) {
  openBlock(b);
  appendInstr(b, b.body, opcode, operands);
  b.blockClosed = true;
}

// Falls through to target unless the code before has already left by return, break, continue or
// discard.
void branchIfOpen(SpirvBuilder& b, std::uint32_t target) {
  if (!b.blockClosed) closeWith(b, spv::OpBranch, std::array{target});
}

void scoped(SpirvBuilder& b, const std::vector<Stmt>& body) {
  b.scopes.emplace_back();
  emitStatements(b, body);
  b.scopes.pop_back();
}

// Without an else the false edge goes straight to the merge block, so elseLabel and merge are then
// the same id.
void emitIf(SpirvBuilder& b, const StmtNode& s) {
  ShaderValue condition = emitCondition(b, s.expr, "an if");
  bool hasElse = !s.elseBody.empty();
  std::uint32_t thenLabel = newId(b);
  std::uint32_t merge = newId(b);
  std::uint32_t elseLabel = hasElse ? newId(b) : merge;
  // OpSelectionMerge must stand directly before the branch in an open block. A constant condition
  // may add no instruction to the body, so after a terminator the block can still be closed here.
  openBlock(b);
  appendInstr(b, b.body, spv::OpSelectionMerge, std::array{merge, spv::kControlNone});
  closeWith(b, spv::OpBranchConditional, std::array{condition.id, thenLabel, elseLabel});
  startBlock(b, thenLabel);
  scoped(b, s.body);
  branchIfOpen(b, merge);
  if (hasElse) {
    startBlock(b, elseLabel);
    scoped(b, s.elseBody);
    branchIfOpen(b, merge);
  }
  // The merge label is needed even when both branches returned, because OpSelectionMerge names it.
  startBlock(b, merge);
}

// Emits header, condition, body, continue and merge blocks in that order. The header holds just
// OpLoopMerge and a branch, so a condition that needs blocks of its own cannot separate
// OpLoopMerge from its terminator.
void emitFor(SpirvBuilder& b, const StmtNode& s) {
  b.scopes.emplace_back();
  if (s.init) emitStatement(b, s.init);
  std::uint32_t header = newId(b);
  std::uint32_t conditionLabel = newId(b);
  std::uint32_t bodyLabel = newId(b);
  std::uint32_t continueLabel = newId(b);
  std::uint32_t merge = newId(b);
  closeWith(b, spv::OpBranch, std::array{header});
  startBlock(b, header);
  appendInstr(b, b.body, spv::OpLoopMerge, std::array{merge, continueLabel, spv::kControlNone});
  closeWith(b, spv::OpBranch, std::array{conditionLabel});
  startBlock(b, conditionLabel);
  if (s.expr) {
    ShaderValue condition = emitCondition(b, s.expr, "a for");
    closeWith(b, spv::OpBranchConditional, std::array{condition.id, bodyLabel, merge});
  } else {
    // A missing condition counts as true: the loop then ends by break, return or discard.
    closeWith(b, spv::OpBranch, std::array{bodyLabel});
  }
  startBlock(b, bodyLabel);
  // Break and continue read the last pair, so nested loops must push and pop in step.
  b.loopTargets.emplace_back(merge, continueLabel);
  // The body shares the scope of the loop's first statement: it cannot declare that name again.
  emitStatements(b, s.body);
  b.loopTargets.pop_back();
  branchIfOpen(b, continueLabel);
  startBlock(b, continueLabel);
  // The step runs in the continue block, so a continue statement reaches it too. The loop's scope
  // is still open because the step usually names the loop variable.
  if (s.step) exprValue(b, s.step);
  closeWith(b, spv::OpBranch, std::array{header});
  startBlock(b, merge);
  b.scopes.pop_back();
}

void emitReturn(SpirvBuilder& b, const StmtNode& s) {
  bool isVoid = b.currentReturnType == scalarType(scVoid);
  if (s.expr) {
    if (isVoid) fail(s.line, "a value is returned from a void function");
    ShaderValue v =
        coerce(b, exprValue(b, s.expr), b.currentReturnType, s.line, "what is returned");
    closeWith(b, spv::OpReturnValue, std::array{v.id});
  } else {
    if (!isVoid)
      fail(s.line,
           "nothing is returned from a function that returns a " + typeName(b.currentReturnType));
    closeWith(b, spv::OpReturn, {});
  }
}

}  // namespace

std::int64_t arraySize(const SpirvBuilder& b, const Expr& size, const std::string& name,
                       std::int64_t line) {
  std::int64_t n = evalConst(size, b.constants);
  if (n < 1 || n > std::numeric_limits<std::int32_t>::max())
    fail(line, "'" + name + "' is an array of " + std::to_string(n));
  return n;
}

ShaderValue emitCondition(SpirvBuilder& b, const Expr& condition, std::string_view context) {
  ShaderValue v = exprValue(b, condition);
  // Nothing is converted to bool: "if (1)" is refused with "an if asks a int".
  if (!(v.type == scalarType(scBool)))
    fail(condition->line, std::string(context) + " asks a " + typeName(v.type));
  return v;
}

void emitLocalDeclaration(SpirvBuilder& b, const StmtNode& s) {
  for (const Declarator& d : s.decls) {
    // Parsed again for each declarator because arrayLen is set on t: in "float a[3], b;" b must
    // not become an array.
    ShaderType t = parseTypeName(s.typeName, s.line);
    if (!t.sampler.empty() || t.kind == scVoid)
      fail(s.line, "a variable cannot be a " + typeName(t));
    if (d.arraySize) t.arrayLen = arraySize(b, d.arraySize, d.name, s.line);
    ShaderValue value;
    // Evaluated before the name enters the scope, so in "float x = x;" the right side finds an
    // outer x.
    if (d.init) value = coerce(b, exprValue(b, d.init), t, s.line, "'" + d.name + "'");
    std::uint32_t variable = localVariable(b, t);
    // The variable itself goes to the function's locals, but the store stays where the declaration
    // stands, so inside a loop the initializer runs on every pass.
    if (d.init) emitInstr(b, spv::OpStore, std::array{variable, value.id});
    ShaderSymbol symbol;
    symbol.type = t;
    symbol.pointerId = variable;
    symbol.storage = spv::StorageFunction;
    // emplace refuses a name already in this scope; the same name in an outer scope is merely
    // hidden.
    if (!innermostScope(b).emplace(d.name, symbol).second)
      fail(s.line, "'" + d.name + "' is declared twice in the same scope");
  }
}

void emitStatement(SpirvBuilder& b, const Stmt& stmt) {
  const StmtNode& s = *stmt;
  b.line = s.line;
  switch (s.kind) {
    case stVar:
      emitLocalDeclaration(b, s);
      break;
    case stExpr:
      exprValue(b, s.expr);
      break;
    case stIf:
      emitIf(b, s);
      break;
    case stFor:
      emitFor(b, s);
      break;
    case stReturn:
      emitReturn(b, s);
      break;
    case stBreak:
    case stContinue: {
      bool isBreak = s.kind == stBreak;
      if (b.loopTargets.empty())
        fail(s.line, isBreak ? "break outside a loop" : "continue outside a loop");
      // The innermost loop's targets: break goes to its merge block, continue to the block that
      // runs the step.
      auto [merge, next] = b.loopTargets.back();
      closeWith(b, spv::OpBranch, std::array{isBreak ? merge : next});
      break;
    }
    case stDiscard:
      if (b.stage == 0) fail(s.line, "discard in a vertex shader");
      closeWith(b, spv::OpKill, {});
      break;
    case stBlock:
      scoped(b, s.body);
      break;
    case stEmpty:
      break;
  }
}

void emitStatements(SpirvBuilder& b, const std::vector<Stmt>& body) {
  for (const Stmt& s : body) emitStatement(b, s);
}

}  // namespace torlen
