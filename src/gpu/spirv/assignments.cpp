// Expressions that write: assignments, increments and calls of the shader's own functions,
// whose out and inout arguments are written back after the call.
#include <array>
#include <string>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

bool isWritten(const FuncParam& p) { return p.qualifier == "out" || p.qualifier == "inout"; }

// An argument compiled by the template's parameter.
struct CallArgument {
  ShaderPlace place;  // out and inout
  ShaderValue value;  // inout (its current value) and value parameters
  ShaderSymbol sampler;
  ShaderType type;  // what the argument gives, for the choice of a definition
};

// Implicit conversions keep the shape and go from int to uint or float, or from uint to float:
// ivec3 fits a vec3 parameter but not a vec2 one. Equal types give false here, so matchOf tests
// equality first.
bool convertsTo(const ShaderType& a, const ShaderType& p) {
  if (a.comps != p.comps || a.cols > 0 || p.cols > 0 || a.arrayLen > 0 || p.arrayLen > 0 ||
      !a.sampler.empty() || !p.sampler.empty())
    return false;
  return (a.kind == scInt && (p.kind == scUint || p.kind == scFloat)) ||
         (a.kind == scUint && p.kind == scFloat);
}

// 0: no match, 1: a match with conversions, 2: exact.
int matchOf(const FunctionOverload& d, const FunctionOverload& templ,
            const std::vector<CallArgument>& args) {
  bool exact = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const FuncParam& dp = d.def->params[i];
    const FuncParam& tp = templ.def->params[i];
    const ShaderType& p = d.paramTypes[i];
    bool dSampler = !p.sampler.empty(), tSampler = !templ.paramTypes[i].sampler.empty();
    // The arguments were already compiled the way the template's parameters asked: a sampler has
    // just its symbol, a written argument has a place. A definition that wants another sort of
    // argument at this position cannot use them.
    if (dSampler != tSampler || isWritten(dp) != isWritten(tp)) return 0;
    if (dSampler) {
      if (!(args[i].sampler.type == p)) return 0;
      continue;
    }
    if (args[i].type == p) continue;
    // A written parameter must match exactly, because its result is stored back into the
    // argument's place without a conversion.
    if (isWritten(dp) || !convertsTo(args[i].type, p)) return 0;
    exact = false;
  }
  return exact ? 2 : 1;
}

// The value of a uniform for a call's extra parameter: the caller's own parameter, or a load
// from the block where the caller has none (the entry point and global initialisers).
std::uint32_t uniformOperand(SpirvBuilder& b, std::int64_t index) {
  if (auto found = b.uniformParams.find(index); found != b.uniformParams.end())
    return found->second;
  // The index serves twice: it selects the type in blockMembers and is the member number in the
  // access chain, so both must keep the same order.
  const ShaderType& type = b.blockMembers[static_cast<std::size_t>(index)];
  std::uint32_t pointer =
      accessChain(b, spv::StorageUniform, type, b.blockVariable, intConst(b, index));
  return emitValue(b, spv::OpLoad, type, std::array{pointer}).id;
}

}  // namespace

// Resolves the expression to a place and refuses anything without a pointer or in a read-only
// storage class. The name in what appears in the message.
ShaderPlace writablePlace(SpirvBuilder& b, const Expr& e, std::string_view what) {
  ShaderPlace p = placeOf(b, e);
  if (!p.isPointer || p.storage == spv::StorageUniformConstant || p.storage == spv::StorageInput ||
      p.storage == spv::StorageUniform)
    fail(e->line, std::string(what) + " needs something that can be written to");
  // Storing through .xyx would give x two sources, and the shuffle in storePlace can take just one
  // for a component.
  for (std::size_t i = 0; i < p.swizzle.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (p.swizzle[i] == p.swizzle[j]) fail(e->line, "a component is written twice");
  return p;
}

// The value must already have the place's value type; nothing is converted here.
void storePlace(SpirvBuilder& b, const ShaderPlace& p, const ShaderValue& v) {
  if (p.swizzle.empty()) {
    emitInstr(b, spv::OpStore, std::array{p.pointerId, v.id});
    return;
  }
  // The pointer leads to the whole vector, so a swizzled store loads it, replaces the named
  // components and stores it all back. Without the load the other components would be lost.
  ShaderValue old = emitValue(b, spv::OpLoad, p.type, std::array{p.pointerId});
  std::int64_t n = p.type.comps;
  std::vector<std::uint32_t> operands = {old.id, v.id};
  // OpVectorShuffle numbers the old components from 0 and the new ones from n. Storing through .zx
  // of a vec4 has the swizzle 2, 0 and gives the indices 5, 1, 4, 3: x takes the second new
  // component, z the first, y and w stay.
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t from = i;
    for (std::size_t j = 0; j < p.swizzle.size(); ++j)
      if (p.swizzle[j] == i) {
        from = n + static_cast<std::int64_t>(j);
        break;
      }
    operands.push_back(static_cast<std::uint32_t>(from));
  }
  ShaderValue mixed = emitValue(b, spv::OpVectorShuffle, p.type, operands);
  emitInstr(b, spv::OpStore, std::array{p.pointerId, mixed.id});
}

// The place is resolved before the right side is compiled, but a compound assignment loads the old
// value after it, so a change that the right side makes to the target is seen. The result is the
// converted value that was stored, which lets assignments chain.
ShaderValue assignment(SpirvBuilder& b, const Expr& e) {
  const std::string& op = e->text;
  std::string quoted = "'" + op + "'";
  ShaderPlace p = writablePlace(b, e->kids[0], quoted);
  ShaderType t = placeValueType(p);
  ShaderValue v = exprValue(b, e->kids[1]);
  if (op != "=") {
    ShaderValue old = loadPlace(b, p);
    // Dropping the final '=' leaves the binary operator: '+=' becomes '+'.
    v = binaryOp(b, std::string_view(op).substr(0, op.size() - 1), old, v, e->line);
  }
  ShaderValue w = coerce(b, v, t, e->line, quoted);
  storePlace(b, p, w);
  return w;
}

ShaderValue increment(SpirvBuilder& b, const Expr& e, bool prefix) {
  const std::string& op = e->text;
  ShaderPlace p = writablePlace(b, e->kids[0], "'" + op + "'");
  ShaderType t = placeValueType(p);
  // Scalars and vectors of int, uint or float pass; bool, matrices, arrays and samplers are
  // refused.
  if ((t.kind != scInt && t.kind != scUint && t.kind != scFloat) || t.cols > 0 || t.arrayLen > 0 ||
      !t.sampler.empty())
    fail(e->line, "'" + op + "' of a " + typeName(t));
  // The loaded value is an id of its own, so the postfix form can still return it after the store
  // has changed the variable.
  ShaderValue old = loadPlace(b, p);
  ShaderType scalar = scalarType(t.kind);
  ShaderValue one = oneOf(b, scalar);
  ShaderValue next = arithmeticOp(b, op == "++" ? "+" : "-", old, one, e->line);
  storePlace(b, p, next);
  return prefix ? next : old;
}

// Looks through parentheses to a plain name and returns its symbol instead of a loaded value,
// because the call passes the sampler's pointer on.
ShaderSymbol samplerArgument(SpirvBuilder& b, const Expr& arg) {
  const ExprNode* e = arg.get();
  while (e->kind == ekParen) e = e->kids[0].get();
  if (e->kind != ekIdent) fail(e->line, "a sampler must be named where it is used");
  std::optional<ShaderSymbol> s = lookupSymbol(b, e->text);
  if (s && !s->type.sampler.empty()) return *s;
  fail(e->line, "'" + e->text + "' is not a sampler");
}

// Compiling an argument emits instructions, so it must happen once, before the overload is known.
// The first definition with the right argument count therefore serves as a template that says
// which arguments are samplers, places or values; the real choice follows from the types they
// give. The name must have an entry in overloads, or at() throws.
ShaderValue callUserFunction(SpirvBuilder& b, const Expr& call) {
  const std::string& name = call->text;
  const std::vector<FunctionOverload>& candidates = b.overloads.at(name);
  std::size_t n = call->kids.size();
  const FunctionOverload* templ = nullptr;
  for (const FunctionOverload& c : candidates)
    if (c.paramTypes.size() == n) {
      templ = &c;
      break;
    }
  if (!templ)
    fail(call->line, name + "() is not given " +
                         std::to_string(candidates.front().paramTypes.size()) + " arguments");

  std::vector<CallArgument> args(n);
  for (std::size_t i = 0; i < n; ++i) {
    const FuncParam& param = templ->def->params[i];
    const Expr& a = call->kids[i];
    CallArgument& arg = args[i];
    if (!templ->paramTypes[i].sampler.empty()) {
      arg.sampler = samplerArgument(b, a);
      arg.type = arg.sampler.type;
    } else if (isWritten(param)) {
      arg.place = writablePlace(b, a, "'" + param.qualifier + " " + param.name + "'");
      arg.type = placeValueType(arg.place);
      // Loaded in argument order, so a side effect of a later argument does not alter the value
      // passed here.
      if (param.qualifier == "inout") arg.value = loadPlace(b, arg.place);
    } else {
      arg.value = exprValue(b, a);
      arg.type = arg.value.type;
    }
  }

  const FunctionOverload* chosen = nullptr;
  const FunctionOverload* converted = nullptr;
  // An exact match ends the search; otherwise the first definition reachable by conversions is
  // taken, without ranking them. With f(float) listed before f(uint), an int argument picks
  // f(float).
  for (const FunctionOverload& d : candidates) {
    if (d.paramTypes.size() != n) continue;
    int match = matchOf(d, *templ, args);
    if (match == 2) {
      chosen = &d;
      break;
    }
    if (match == 1 && !converted) converted = &d;
  }
  if (!chosen) chosen = converted;
  if (!chosen) fail(call->line, "no " + name + "() takes these arguments");

  std::vector<std::uint32_t> operands = {chosen->id};
  std::vector<std::uint32_t> temporaries(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const FuncParam& param = chosen->def->params[i];
    const ShaderType& p = chosen->paramTypes[i];
    if (!p.sampler.empty()) {
      operands.push_back(args[i].sampler.pointerId);
    } else if (isWritten(param)) {
      // The callee gets a pointer to a function-local copy, since the real target may be a swizzle
      // or lie in another storage class. The id 0 in temporaries marks arguments that have no
      // copy.
      temporaries[i] = localVariable(b, p);
      if (param.qualifier == "inout")
        emitInstr(b, spv::OpStore, std::array{temporaries[i], args[i].value.id});
      operands.push_back(temporaries[i]);
    } else {
      operands.push_back(
          coerce(b, args[i].value, p, call->line, name + "()'s '" + param.name + "'").id);
    }
  }
  // Uniforms follow the ordinary arguments in the order of uniformIndices, which must be the order
  // of the callee's extra parameters.
  for (std::int64_t index : chosen->uniformIndices) operands.push_back(uniformOperand(b, index));
  ShaderValue r = emitValue(b, spv::OpFunctionCall, chosen->returnType, operands);
  b.calls.emplace_back(b.currentFunction, chosen->id);
  // Copies go back from left to right after the call, so when two written arguments name the same
  // variable, the last one wins.
  for (std::size_t i = 0; i < n; ++i) {
    if (temporaries[i] == 0) continue;
    ShaderValue out = emitValue(b, spv::OpLoad, chosen->paramTypes[i], std::array{temporaries[i]});
    storePlace(b, args[i].place, out);
  }
  return r;
}

}  // namespace torlen
