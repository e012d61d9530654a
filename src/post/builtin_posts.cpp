/*
 * Compiles the included post texts into a constant table, exposed as a non-owning view.
 */
#include "post/builtin_posts.h"

namespace torlen {

namespace {

const BuiltInPost kBuiltInPosts[] = {
#include "builtin_post_texts.inc"
};

}  // namespace

std::span<const BuiltInPost> builtInPosts() { return kBuiltInPosts; }

}  // namespace torlen
