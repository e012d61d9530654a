// One stage's module: the shared uniform block, samplers, inputs and outputs, globals, every
// user function, the entry point that adapts GL's conventions to Vulkan's, and the sections in
// SPIR-V's order.
#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gpu/spirv/spirv.h"
#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

// Decorations go into a section of their own, so they can be written while the types and variables
// they name are still being added to b.globals. spirvPreamble places that section ahead of the
// globals, where SPIR-V wants it.
void decorate(SpirvBuilder& b, std::uint32_t target, std::uint32_t decoration) {
  appendInstr(b, b.decorations, spv::OpDecorate, std::array{target, decoration});
}

void decorate(SpirvBuilder& b, std::uint32_t target, std::uint32_t decoration,
              std::uint32_t value) {
  appendInstr(b, b.decorations, spv::OpDecorate, std::array{target, decoration, value});
}

// The values are whatever operands the decoration itself takes. ColMajor takes none, so an empty
// span is an ordinary argument here.
void memberDecorate(SpirvBuilder& b, std::uint32_t structId, std::uint32_t member,
                    std::uint32_t decoration, std::span<const std::uint32_t> values) {
  std::vector<std::uint32_t> operands = {structId, member, decoration};
  operands.insert(operands.end(), values.begin(), values.end());
  appendInstr(b, b.decorations, spv::OpMemberDecorate, operands);
}

std::vector<std::uint32_t> literalWords(std::string_view text) {
  // SPIR-V strings end in a zero byte and are padded to a whole word, and size / 4 + 1 leaves room
  // for both. "main" has 4 characters and takes 2 words, the second all zero; "GLSL.std.450" has
  // 12 and takes 4.
  std::vector<std::uint32_t> words(text.size() / 4 + 1, 0);
  // The first character lands in the lowest byte of its word. The cast through unsigned char keeps
  // a character above 127 from sign-extending over its neighbours.
  for (std::size_t i = 0; i < text.size(); ++i)
    words[i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]))
                    << (8 * (i % 4));
  return words;
}

// Describes a name that lives in memory. A nonzero pointerId is what tells it apart from a name
// bound straight to a value id, and the expression compiler chooses between loading and using the
// value by that test.
ShaderSymbol variableSymbol(const ShaderType& type, std::uint32_t pointer, std::uint32_t storage) {
  ShaderSymbol s;
  s.type = type;
  s.pointerId = pointer;
  s.storage = storage;
  return s;
}

// Looks at the kind alone, so ivec and uvec types count as well as single numbers.
bool isWholeNumbers(const ShaderType& t) { return t.kind == scInt || t.kind == scUint; }

// Lays out the shared block from two parallel lists: lists.plain gives the names and
// modules.uniforms gives types, lengths and offsets for the same j. All listed members go in, even
// those this stage does not declare, so member numbers stay equal to list positions. memberIndex
// receives only the members that functions are to be handed by value.
void declareUniformBlock(SpirvBuilder& b, const ShaderAst& ast, const UniformLists& lists,
                         const ShaderModules& modules,
                         std::unordered_map<std::string, std::int64_t>& memberIndex) {
  // Without plain uniforms no block is made and memberIndex stays empty, so no function gains a
  // uniform parameter.
  if (lists.plain.empty()) return;
  std::unordered_set<std::string> declared;
  // Only names this stage declares itself become visible to its code. The other members fill their
  // places in the block and nothing more.
  for (const GlobalDecl& g : ast.globals)
    if (g.kind == gkUniform) declared.insert(g.name);
  std::vector<std::uint32_t> members;
  std::vector<ShaderType> types;
  for (std::size_t j = 0; j < lists.plain.size(); ++j) {
    const UniformSlot& slot = modules.uniforms[j];
    ShaderType t = parseTypeName(slot.typeName, lists.plain[j].line);
    // blockMembers records the type before any array length is added. That is enough for its
    // readers here, because array members never enter memberIndex and so are never passed as
    // parameters. The push still happens for each member to keep the indices aligned.
    b.blockMembers.push_back(t);
    b.blockMemberNames.push_back(lists.plain[j].name);
    if (slot.arrayLength > 0) {
      // The stride travels inside the type, since an array in a uniform block must state its
      // layout explicitly.
      t.arrayLen = slot.arrayLength;
      t.arrayStride = slot.stride;
    }
    types.push_back(t);
    members.push_back(typeId(b, t));
  }
  // The member types were requested in the loop above, so they are declared before the struct that
  // lists them, as SPIR-V requires.
  std::uint32_t block = newId(b);
  std::vector<std::uint32_t> operands = {block};
  operands.insert(operands.end(), members.begin(), members.end());
  appendInstr(b, b.globals, spv::OpTypeStruct, operands);
  decorate(b, block, spv::DecorationBlock);
  for (std::size_t j = 0; j < types.size(); ++j) {
    auto member = static_cast<std::uint32_t>(j);
    memberDecorate(b, block, member, spv::DecorationOffset,
                   std::array{static_cast<std::uint32_t>(modules.uniforms[j].offset)});
    // Each matrix column starts on a 16-byte boundary, as std140 lays them out. A mat2 column
    // holds 8 bytes of data but still takes 16.
    if (types[j].cols > 0) {
      memberDecorate(b, block, member, spv::DecorationColMajor, {});
      memberDecorate(b, block, member, spv::DecorationMatrixStride, std::array{16u});
    }
  }
  std::uint32_t pointer = newId(b);
  appendInstr(b, b.globals, spv::OpTypePointer,
              std::array{pointer, std::uint32_t{spv::StorageUniform}, block});
  b.blockVariable = newId(b);
  b.hasBlock = true;
  appendInstr(b, b.globals, spv::OpVariable,
              std::array{pointer, b.blockVariable, std::uint32_t{spv::StorageUniform}});
  decorate(b, b.blockVariable, spv::DecorationDescriptorSet, 0);
  decorate(b, b.blockVariable, spv::DecorationBinding, 0);
  for (std::size_t j = 0; j < types.size(); ++j) {
    const std::string& name = lists.plain[j].name;
    if (!declared.contains(name)) continue;
    ShaderSymbol s = variableSymbol(types[j], b.blockVariable, spv::StorageUniform);
    s.member = static_cast<std::int64_t>(j);
    b.globalSymbols[name] = s;
    // A plain member can be loaded once and handed to functions as a value. An array is left out,
    // and is reached through the block's pointer and its member number instead.
    if (types[j].arrayLen == 0) memberIndex[name] = static_cast<std::int64_t>(j);
  }
}

// The binding is the sampler's position in the shared list, not a count of the samplers this stage
// uses. If the list holds two samplers and the stage declares only the second, that one still gets
// binding 1, so stages given the same list agree.
void declareSamplers(SpirvBuilder& b, const ShaderAst& ast, const UniformLists& lists) {
  for (std::size_t i = 0; i < lists.samplers.size(); ++i) {
    const GlobalDecl* own = nullptr;
    for (const GlobalDecl& g : ast.globals)
      if (g.kind == gkUniform && g.name == lists.samplers[i].name) own = &g;
    if (!own) continue;
    b.line = own->line;
    if (own->arraySize) fail(own->line, "an array of samplers is not understood");
    ShaderType t = parseTypeName(own->typeName, own->line);
    std::uint32_t pointer = pointerTypeId(b, spv::StorageUniformConstant, t);
    std::uint32_t variable = newId(b);
    appendInstr(b, b.globals, spv::OpVariable,
                std::array{pointer, variable, std::uint32_t{spv::StorageUniformConstant}});
    decorate(b, variable, spv::DecorationDescriptorSet, 1);
    decorate(b, variable, spv::DecorationBinding, static_cast<std::uint32_t>(i));
    b.globalSymbols[own->name] = variableSymbol(t, variable, spv::StorageUniformConstant);
  }
}

// The two stages meet through varyingLocations: the vertex stage fills it and the fragment stage
// looks its inputs up by name. The vertex module must therefore be emitted first, with the same
// map.
void declareInterface(SpirvBuilder& b, const ShaderAst& ast, ShaderModules& modules,
                      VaryingLocations& varyingLocations) {
  bool vertex = b.stage == 0;
  std::unordered_set<std::int64_t> outputLocations;
  bool firstOutput = true;
  for (const GlobalDecl& g : ast.globals) {
    if (g.kind != gkIn && g.kind != gkOut) continue;
    b.line = g.line;
    ShaderType t = parseTypeName(g.typeName, g.line);
    // With arrays and matrices refused, each variable fits in one location, which is what lets the
    // numbering below advance by one at a time.
    if (g.arraySize) fail(g.line, "an array cannot come into or go out of a shader");
    if (!t.sampler.empty() || t.cols > 0 || t.kind == scVoid || t.kind == scBool)
      fail(g.line, "a " + typeName(t) + " cannot come into or go out of a shader");
    bool in = g.kind == gkIn;
    std::uint32_t storage = in ? spv::StorageInput : spv::StorageOutput;
    std::int64_t location = 0;
    ShaderType variableType = t;
    // Zero components mean that no reinterpretation is needed. identifierValue and placeOf both
    // test loadAs.comps for this.
    ShaderType loadAs{scVoid, 0, 0, 0, 0, {}};
    if (vertex && in) {
      if (g.location < 0) fail(g.line, "the attribute '" + g.name + "' has no location");
      location = g.location;
      modules.vertexInputs.push_back(StageVariable{g.name, g.typeName, location});
      // A signed attribute is declared unsigned in the module, and loadAs keeps the type the
      // shader wrote. identifierValue then loads the unsigned value and bitcasts it, so the bits
      // are unchanged and the shader's arithmetic stays signed.
      if (t.kind == scInt) {
        variableType.kind = scUint;
        loadAs = t;
      }
    } else if (vertex) {
      // Locations follow declaration order: with an empty map the first output gets 0, the next 1,
      // and so on. Names are already known to be unique, so each emplace adds an entry.
      location = static_cast<std::int64_t>(varyingLocations.size());
      varyingLocations.emplace(g.name, location);
    } else if (in) {
      auto found = varyingLocations.find(g.name);
      if (found == varyingLocations.end())
        fail(g.line, "the vertex shader gives no '" + g.name + "'");
      location = found->second;
      // Whole numbers cannot be interpolated between vertices.
      if (isWholeNumbers(t) && !g.flat)
        fail(g.line, "'" + g.name + "' holds whole numbers and must be flat");
    } else {
      // An output may omit its location only if it is the first one declared, and then it takes 0.
      // A later output must name its own, and one that names 0 again is refused as a duplicate.
      if (g.location >= 0) {
        location = g.location;
      } else if (!firstOutput) {
        fail(g.line, "the output '" + g.name + "' has no location");
      }
      firstOutput = false;
      if (!outputLocations.insert(location).second)
        fail(g.line, "two outputs at location " + std::to_string(location));
    }
    std::uint32_t pointer = pointerTypeId(b, storage, variableType);
    std::uint32_t variable = newId(b);
    appendInstr(b, b.globals, spv::OpVariable, std::array{pointer, variable, storage});
    decorate(b, variable, spv::DecorationLocation, static_cast<std::uint32_t>(location));
    // True for a vertex output or a fragment input, the variables that are interpolated between
    // the stages. Attributes and fragment colours take neither decoration, and flat wins when
    // centroid is present too.
    if (vertex != in) {
      if (isWholeNumbers(t) || g.flat)
        decorate(b, variable, spv::DecorationFlat);
      else if (g.centroid)
        decorate(b, variable, spv::DecorationCentroid);
    }
    // The entry point has to list the input and output variables it uses, so their ids are
    // collected for spirvPreamble.
    b.interfaceIds.push_back(variable);
    ShaderSymbol s = variableSymbol(variableType, variable, storage);
    s.loadAs = loadAs;
    b.globalSymbols[g.name] = s;
  }
}

// Gives each function its id and type before any body is compiled, so a call can be resolved
// wherever the callee stands in the source. The parameters are the declared ones followed by the
// uniforms the function needs. emitBody and emitWrapper rely on that order.
void declarePrototypes(SpirvBuilder& b, const ShaderAst& ast,
                       const std::unordered_map<std::string, std::vector<std::int64_t>>& used) {
  for (const FuncDef& f : ast.funcs) {
    b.line = f.line;
    FunctionOverload o;
    o.def = &f;
    o.returnType = parseTypeName(f.returnType, f.line);
    if (!o.returnType.sampler.empty()) fail(f.line, "a function cannot return a sampler");
    std::vector<std::uint32_t> paramTypeIds;
    for (const FuncParam& p : f.params) {
      ShaderType t = parseTypeName(p.typeName, f.line);
      if (p.arraySize) t.arrayLen = arraySize(b, p.arraySize, p.name, f.line);
      if (t.kind == scVoid && t.sampler.empty()) fail(f.line, "an argument cannot be void");
      // Three ways to pass an argument: samplers by a UniformConstant pointer, qualified
      // parameters by a Function pointer, and the rest by value. emitBody makes the same choice
      // again, and the two must agree or the parameters will not match the function type.
      if (!t.sampler.empty()) {
        if (!p.qualifier.empty()) fail(f.line, "a sampler cannot be '" + p.qualifier + "'");
        paramTypeIds.push_back(pointerTypeId(b, spv::StorageUniformConstant, t));
      } else if (!p.qualifier.empty()) {
        paramTypeIds.push_back(pointerTypeId(b, spv::StorageFunction, t));
      } else {
        paramTypeIds.push_back(typeId(b, t));
      }
      o.paramTypes.push_back(t);
    }
    // The uniforms are looked up by name, so overloads that share a name are handed the same list.
    if (auto u = used.find(f.name); u != used.end()) o.uniformIndices = u->second;
    for (std::int64_t index : o.uniformIndices)
      paramTypeIds.push_back(typeId(b, b.blockMembers[static_cast<std::size_t>(index)]));
    o.funcTypeId = functionTypeId(b, o.returnType, paramTypeIds);
    if (f.name == "main" && (!f.params.empty() || !(o.returnType == scalarType(scVoid))))
      fail(f.line, "main takes and returns nothing");
    std::vector<FunctionOverload>& list = b.overloads[f.name];
    // Only parameter types are compared. Two functions that differ just in what they return
    // therefore count as the same one and are refused.
    for (const FunctionOverload& earlier : list)
      if (earlier.paramTypes == o.paramTypes) fail(f.line, f.name + "() is written twice");
    o.id = newId(b);
    list.push_back(std::move(o));
  }
}

// An initialiser that is not constant leaves instructions in b.locals and b.body. emitSpirv sets
// these aside and the entry point runs them before main. Globals are taken in source order, and a
// name enters globalSymbols only after its initialiser has been compiled.
void declareGlobals(SpirvBuilder& b, const ShaderAst& ast) {
  b.scopes.assign(1, {});
  for (const GlobalDecl& g : ast.globals) {
    if (g.kind != gkConst && g.kind != gkVar) continue;
    b.line = g.line;
    ShaderType t = parseTypeName(g.typeName, g.line);
    if (!t.sampler.empty()) fail(g.line, "a sampler must be a uniform");
    if (t.kind == scVoid) fail(g.line, "a variable cannot be void");
    if (g.arraySize) t.arrayLen = arraySize(b, g.arraySize, g.name, g.line);
    std::uint32_t pointer = 0;
    if (!g.init) {
      if (g.kind == gkConst) fail(g.line, "the constant '" + g.name + "' has no value");
      pointer = pointerTypeId(b, spv::StoragePrivate, t);
      std::uint32_t variable = newId(b);
      appendInstr(b, b.globals, spv::OpVariable,
                  std::array{pointer, variable, std::uint32_t{spv::StoragePrivate}});
      b.globalSymbols[g.name] = variableSymbol(t, variable, spv::StoragePrivate);
      continue;
    }
    ShaderValue v = coerce(b, exprValue(b, g.init), t, g.line, "'" + g.name + "'");
    // A constant needs no memory, so its name is bound straight to the value id. Arrays still get
    // a variable, because an index computed at run time has to go through a pointer. A const whose
    // value is computed at run time gets one too, since an id made inside the entry point cannot
    // be used in another function.
    if (isConstant(b, v.id) && g.kind == gkConst && t.arrayLen == 0) {
      ShaderSymbol s;
      s.type = t;
      s.valueId = v.id;
      b.globalSymbols[g.name] = s;
      continue;
    }
    pointer = pointerTypeId(b, spv::StoragePrivate, t);
    std::uint32_t variable = newId(b);
    // OpVariable accepts only a constant as its initialiser. A computed value is stored by an
    // instruction in the prologue instead.
    if (isConstant(b, v.id)) {
      appendInstr(b, b.globals, spv::OpVariable,
                  std::array{pointer, variable, std::uint32_t{spv::StoragePrivate}, v.id});
    } else {
      appendInstr(b, b.globals, spv::OpVariable,
                  std::array{pointer, variable, std::uint32_t{spv::StoragePrivate}});
      emitInstr(b, spv::OpStore, std::array{variable, v.id});
    }
    b.globalSymbols[g.name] = variableSymbol(t, variable, spv::StoragePrivate);
  }
}

// Compiles one body into b.locals and b.body, collecting the parameter words separately, and lets
// emitFunction join them. The parameters must come out in the order declarePrototypes used for the
// function type.
void emitBody(SpirvBuilder& b, const FunctionOverload& o) {
  const FuncDef& f = *o.def;
  b.line = f.line;
  // The uniforms a function is handed, then its parameters and the outermost names of its body,
  // one scope as GLSL has them (a parameter hides a uniform; a local cannot hide a parameter).
  b.scopes.assign(2, {});
  b.currentReturnType = o.returnType;
  b.currentFunction = o.id;
  b.uniformParams.clear();
  b.blockClosed = false;
  std::vector<std::uint32_t> params;
  for (std::size_t i = 0; i < f.params.size(); ++i) {
    const FuncParam& p = f.params[i];
    const ShaderType& t = o.paramTypes[i];
    std::uint32_t id = newId(b);
    std::uint32_t storage = !t.sampler.empty() ? spv::StorageUniformConstant : spv::StorageFunction;
    // This repeats the by-pointer rule of declarePrototypes, so both must change together.
    bool byPointer = !t.sampler.empty() || !p.qualifier.empty();
    std::uint32_t type = byPointer ? pointerTypeId(b, storage, t) : typeId(b, t);
    appendInstr(b, params, spv::OpFunctionParameter, std::array{type, id});
    if (byPointer) {
      b.scopes[1][p.name] = variableSymbol(t, id, storage);
    } else {
      // GLSL lets a function assign to its own parameter, but a SPIR-V parameter id is a fixed
      // value. The argument is copied into a local variable, and the name refers to that.
      std::uint32_t local = localVariable(b, t);
      emitInstr(b, spv::OpStore, std::array{local, id});
      b.scopes[1][p.name] = variableSymbol(t, local, spv::StorageFunction);
    }
  }
  // These names go into scope 0, in front of the globals, so the body reads the value it was
  // handed rather than the block. Declared parameters sit in scope 1 and hide them.
  for (std::int64_t index : o.uniformIndices) {
    const ShaderType& t = b.blockMembers[static_cast<std::size_t>(index)];
    std::uint32_t id = newId(b);
    appendInstr(b, params, spv::OpFunctionParameter, std::array{typeId(b, t), id});
    b.uniformParams[index] = id;
    ShaderSymbol s;
    s.type = t;
    s.valueId = id;
    b.scopes[0].emplace(b.blockMemberNames[static_cast<std::size_t>(index)], s);
  }
  emitStatements(b, f.body);
  // A SPIR-V block must end in a terminator. A void function simply returns; in one with a result,
  // running off the end gives no defined value, so the open block is marked unreachable.
  if (!b.blockClosed) {
    if (o.returnType == scalarType(scVoid))
      appendInstr(b, b.body, spv::OpReturn, {});
    else
      appendInstr(b, b.body, spv::OpUnreachable, {});
  }
  emitFunction(b, o.id, o.funcTypeId, o.returnType, params);
  b.uniformParams.clear();
}

// A call cycle among the stage's functions: SPIR-V for Vulkan has no recursion.
// The functions that lie on a cycle of calls (one that calls itself, or a group that reach
// each other): Tarjan's strongly connected components in one walk, iterative, so that a deep
// chain of calls neither overflows the stack nor is walked again from each function.
std::unordered_set<std::uint32_t> functionsOnCycles(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& calls) {
  std::unordered_map<std::uint32_t, std::uint32_t> index;  // function id -> node
  std::vector<std::uint32_t> ids;
  // Function ids are sparse, so each gets a dense node number on first sight, and ids maps the
  // number back.
  const auto nodeOf = [&](std::uint32_t id) {
    const auto [at, added] = index.try_emplace(id, static_cast<std::uint32_t>(ids.size()));
    if (added) ids.push_back(id);
    return at->second;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  edges.reserve(calls.size());
  for (const auto& [caller, callee] : calls) {
    const std::uint32_t from = nodeOf(caller);
    edges.emplace_back(from, nodeOf(callee));
  }
  const std::size_t n = ids.size();
  std::vector<std::vector<std::uint32_t>> out(n);
  std::vector<bool> selfCall(n, false);
  for (const auto& [from, to] : edges) {
    out[from].push_back(to);
    // A component of one node is a cycle only if the node calls itself, and component size cannot
    // show that, so it is noted here.
    if (from == to) selfCall[from] = true;
  }
  constexpr std::uint32_t kUnseen = 0xFFFFFFFF;
  // order is when a node was first reached; low is the smallest order found reachable from it so
  // far within the open components. For the calls A to B, B to C and C to B, the orders are 0, 1
  // and 2, and C's low drops to 1. B then closes a component holding B and C, while A closes alone
  // and is not on a cycle.
  std::vector<std::uint32_t> order(n, kUnseen), low(n, 0);
  std::vector<bool> onStack(n, false);
  std::vector<std::uint32_t> stack;
  // The walk's own call stack: each entry is a node and the position of the next edge to follow
  // from it.
  std::vector<std::pair<std::uint32_t, std::size_t>> path;
  std::uint32_t counter = 0;
  std::unordered_set<std::uint32_t> cyclic;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (order[root] != kUnseen) continue;
    path.emplace_back(root, 0);
    order[root] = low[root] = counter++;
    stack.push_back(root);
    onStack[root] = true;
    while (!path.empty()) {
      auto& [node, next] = path.back();
      if (next < out[node].size()) {
        // The edge position advances before the push below, because emplace_back may reallocate
        // path and leave node and next dangling. Neither is touched again before the next round.
        const std::uint32_t to = out[node][next++];
        if (order[to] == kUnseen) {
          order[to] = low[to] = counter++;
          stack.push_back(to);
          onStack[to] = true;
          path.emplace_back(to, 0);
        } else if (onStack[to]) {
          low[node] = std::min(low[node], order[to]);
        }
        continue;
      }
      // Copied out because node refers into path and the entry is about to be removed.
      const std::uint32_t done = node;
      path.pop_back();
      // The caller inherits whatever its finished callee could reach. If the callee closed a
      // component of its own, its low is above the caller's order and changes nothing.
      if (!path.empty()) low[path.back().first] = std::min(low[path.back().first], low[done]);
      if (low[done] != order[done]) continue;
      // done is the root of a component: it is everything above it on the stack.
      std::size_t first = stack.size();
      while (stack[first - 1] != done) --first;
      // The search stops one past done, so this steps onto it. With A, B, C on the stack and B
      // done, first goes from 3 to 2 and then to 1, leaving two nodes in the component.
      --first;
      const bool loop = stack.size() - first > 1 || selfCall[done];
      for (std::size_t k = first; k < stack.size(); ++k) {
        onStack[stack[k]] = false;
        if (loop) cyclic.insert(ids[stack[k]]);
      }
      stack.resize(first);
    }
  }
  return cyclic;
}

// Needs the complete list of calls, so it runs after the bodies are compiled. The functions are
// tried in source order, so the error names the first one that lies on a cycle; a function that
// only calls into a cycle is not the one reported.
void refuseRecursion(const SpirvBuilder& b, const ShaderAst& ast) {
  const std::unordered_set<std::uint32_t> cyclic = functionsOnCycles(b.calls);
  if (cyclic.empty()) return;
  for (const FuncDef& f : ast.funcs)
    for (const FunctionOverload& o : b.overloads.at(f.name))
      if (o.def == &f && cyclic.contains(o.id)) fail(f.line, f.name + "() calls itself");
}

// Builds the function that the pipeline enters: global initialisers first, then depth preparation,
// the call of main, and the change of clip space. Wrapping main means that an early return inside
// it still reaches the steps after the call.
std::uint32_t emitWrapper(SpirvBuilder& b, const FunctionOverload& main,
                          std::vector<std::uint32_t> prologueLocals,
                          std::vector<std::uint32_t> prologueBody, bool prologueClosed) {
  // The initialisers' code becomes the start of this body, so computed globals have their values
  // before main reads them.
  b.locals = std::move(prologueLocals);
  b.body = std::move(prologueBody);
  b.blockClosed = prologueClosed;
  b.currentFunction = 0;
  b.uniformParams.clear();
  ShaderType vec4 = vectorType(scFloat, 4);
  ShaderType float1 = scalarType(scFloat);
  // A shader that mentions gl_FragDepth may leave it unwritten on some path. Storing the
  // fragment's own depth first gives such a path the value it would have had anyway, and main
  // overwrites it where it assigns. The bodies are already compiled, so the symbol is present if
  // they used it.
  if (b.stage == 1 && b.builtinSymbols.contains("gl_FragDepth")) {
    ShaderSymbol coord = builtinVariable(b, "gl_FragCoord", 0);
    ShaderValue c = emitValue(b, spv::OpLoad, vec4, std::array{coord.pointerId});
    ShaderValue z = extract(b, c, 2);
    emitInstr(b, spv::OpStore, std::array{b.builtinSymbols.at("gl_FragDepth").pointerId, z.id});
  }
  std::vector<std::uint32_t> operands = {main.id};
  // main takes no declared parameters, so its arguments are just these uniforms, loaded from the
  // block in the order of its function type.
  for (std::int64_t index : main.uniformIndices) {
    const ShaderType& t = b.blockMembers[static_cast<std::size_t>(index)];
    std::uint32_t pointer =
        accessChain(b, spv::StorageUniform, t, b.blockVariable, intConst(b, index));
    operands.push_back(emitValue(b, spv::OpLoad, t, std::array{pointer}).id);
  }
  emitValue(b, spv::OpFunctionCall, scalarType(scVoid), operands);
  // GL clips z to -w..w and Vulkan to 0..w, so z becomes (z + w) / 2. With w = 2, a z of -2
  // becomes 0, 0 becomes 1 and 2 stays 2.
  if (b.stage == 0) {
    ShaderSymbol position = builtinVariable(b, "gl_Position", 0);
    ShaderValue p = emitValue(b, spv::OpLoad, vec4, std::array{position.pointerId});
    ShaderValue z = extract(b, p, 2);
    ShaderValue w = extract(b, p, 3);
    ShaderValue sum = emitValue(b, spv::OpFAdd, float1, std::array{z.id, w.id});
    markNoContraction(b, sum);
    ShaderValue half = emitValue(b, spv::OpFMul, float1, std::array{sum.id, floatConst(b, 0.5f)});
    markNoContraction(b, half);
    // Only the z component is written back; x, y and w stay as main left them.
    std::uint32_t depth =
        accessChain(b, spv::StorageOutput, float1, position.pointerId, intConst(b, 2));
    emitInstr(b, spv::OpStore, std::array{depth, half.id});
  }
  emitInstr(b, spv::OpReturn, {});
  std::uint32_t id = newId(b);
  emitFunction(b, id, functionTypeId(b, scalarType(scVoid), {}), scalarType(scVoid), {});
  return id;
}

}  // namespace

// Joins the pieces in the order SPIR-V demands: parameters between OpFunction and the first label,
// then local variables at the head of the first block, then the code. That is why locals are
// gathered apart from the body and may be created at any point while it is compiled. Both buffers
// are emptied for the next user.
void emitFunction(SpirvBuilder& b, std::uint32_t id, std::uint32_t funcTypeId,
                  const ShaderType& returnType, std::span<const std::uint32_t> paramWords) {
  std::uint32_t returnTypeId = typeId(b, returnType);
  appendInstr(b, b.functions, spv::OpFunction,
              std::array{returnTypeId, id, spv::kFunctionControlNone, funcTypeId});
  b.functions.insert(b.functions.end(), paramWords.begin(), paramWords.end());
  appendInstr(b, b.functions, spv::OpLabel, std::array{newId(b)});
  b.functions.insert(b.functions.end(), b.locals.begin(), b.locals.end());
  b.functions.insert(b.functions.end(), b.body.begin(), b.body.end());
  appendInstr(b, b.functions, spv::OpFunctionEnd, {});
  b.locals.clear();
  b.body.clear();
}

// Assembles the finished module, and must come last: the header records b.nextId as the bound,
// which has to exceed all ids in use.
std::vector<std::uint32_t> spirvPreamble(SpirvBuilder& b, std::uint32_t wrapperId) {
  std::vector<std::uint32_t> words = {spv::kMagic, spv::kVersion10, 0, b.nextId, 0};
  appendInstr(b, words, spv::OpCapability, std::array{spv::kCapabilityShader});
  if (b.usesImageQuery)
    appendInstr(b, words, spv::OpCapability, std::array{spv::kCapabilityImageQuery});
  std::vector<std::uint32_t> import = {b.glslStdId};
  std::vector<std::uint32_t> name = literalWords("GLSL.std.450");
  import.insert(import.end(), name.begin(), name.end());
  appendInstr(b, words, spv::OpExtInstImport, import);
  appendInstr(b, words, spv::OpMemoryModel,
              std::array{spv::kAddressingLogical, spv::kMemoryModelGlsl450});
  std::vector<std::uint32_t> entry = {
      b.stage == 1 ? spv::kExecutionModelFragment : spv::kExecutionModelVertex, wrapperId};
  std::vector<std::uint32_t> main = literalWords("main");
  entry.insert(entry.end(), main.begin(), main.end());
  entry.insert(entry.end(), b.interfaceIds.begin(), b.interfaceIds.end());
  appendInstr(b, words, spv::OpEntryPoint, entry);
  words.reserve(words.size() + b.body.size() + b.decorations.size() + b.globals.size() +
                b.functions.size());
  // By now b.body holds execution modes and not code, and these belong directly after the entry
  // point. Decorations, globals and functions follow in the order the format fixes.
  for (const auto* part : {&b.body, &b.decorations, &b.globals, &b.functions})
    words.insert(words.end(), part->begin(), part->end());
  return words;
}

// The order of the steps matters. The block comes first because its member numbers decide which
// uniforms each function is handed, the prototypes need those lists, and global initialisers may
// call functions, so they follow the prototypes.
std::vector<std::uint32_t> emitSpirv(std::uint8_t stage, const ShaderAst& ast,
                                     const UniformLists& lists, const ConstTable& constants,
                                     bool noContraction, ShaderModules& modules,
                                     VaryingLocations& varyingLocations) {
  SpirvBuilder b;
  b.stage = stage;
  b.noContraction = noContraction;
  b.constants = constants;

  // One set covers all kinds of globals, so a uniform and an output cannot share a name either.
  // The later steps store symbols by name and count on this.
  std::unordered_set<std::string> names;
  for (const GlobalDecl& g : ast.globals)
    if (!names.insert(g.name).second) fail(g.line, "'" + g.name + "' is declared twice");

  std::unordered_map<std::string, std::int64_t> memberIndex;
  declareUniformBlock(b, ast, lists, modules, memberIndex);
  std::unordered_map<std::string, std::vector<std::int64_t>> used =
      usedGlobalsByFunction(ast.funcs, memberIndex);
  declareSamplers(b, ast, lists);
  declareInterface(b, ast, modules, varyingLocations);
  declarePrototypes(b, ast, used);
  if (!b.overloads.contains("main")) fail(0, "the shader has no main");

  declareGlobals(b, ast);
  std::vector<std::uint32_t> prologueLocals = std::move(b.locals);
  std::vector<std::uint32_t> prologueBody = std::move(b.body);
  bool prologueClosed = b.blockClosed;
  // A moved-from vector has no promised contents, so both are cleared before the first body uses
  // them.
  b.locals.clear();
  b.body.clear();

  // Points into b.overloads, which is complete by now, so the address stays valid until
  // emitWrapper uses it. There is exactly one main: it takes no parameters, and a second would
  // have been refused as written twice.
  const FunctionOverload* main = nullptr;
  // Bodies are compiled in source order rather than by walking the map, whose order is
  // unspecified, so the same source gives its functions the same order in the module.
  for (const FuncDef& f : ast.funcs)
    for (const FunctionOverload& o : b.overloads.at(f.name))
      if (o.def == &f) {
        emitBody(b, o);
        if (f.name == "main") main = &o;
      }
  refuseRecursion(b, ast);

  std::uint32_t wrapper =
      emitWrapper(b, *main, std::move(prologueLocals), std::move(prologueBody), prologueClosed);

  // emitFunction has just emptied b.body, so it can serve to carry the execution modes to
  // spirvPreamble. Vulkan requires an upper-left origin for fragment shaders.
  if (stage == 1) {
    appendInstr(b, b.body, spv::OpExecutionMode,
                std::array{wrapper, spv::kExecutionModeOriginUpperLeft});
    if (b.writesFragDepth) {
      // A fragment shader that writes its depth must declare DepthReplacing. The greater and less
      // layouts only refine that promise, so they are considered only here.
      appendInstr(b, b.body, spv::OpExecutionMode,
                  std::array{wrapper, spv::kExecutionModeDepthReplacing});
      if (ast.fragDepthLayout == "greater")
        appendInstr(b, b.body, spv::OpExecutionMode,
                    std::array{wrapper, spv::kExecutionModeDepthGreater});
      else if (ast.fragDepthLayout == "less")
        appendInstr(b, b.body, spv::OpExecutionMode,
                    std::array{wrapper, spv::kExecutionModeDepthLess});
    }
  }
  return spirvPreamble(b, wrapper);
}

}  // namespace torlen
