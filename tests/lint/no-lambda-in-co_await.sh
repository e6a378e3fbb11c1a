#!/usr/bin/env bash
# GCC 12 miscompiles a lambda with captures written inside a co_await (or
# co_return co_await) expression: its captures are copied to the wrong place
# and destroyed twice. Name the lambda first, then pass it with std::move.
set -euo pipefail
root=${1:?source root}
pattern='co_(await|return)[^;{}]*\[[^\]\[;]*\]\s*(\([^)]*\)\s*)?(mutable\s*)?(->[^{;]*)?\{'
found=$(grep -rlPz --include='*.cpp' --include='*.h' "$pattern" \
    "$root/platform" "$root/book" "$root/shell" "$root/canvas" "$root/app" "$root/imagesearch" "$root/sharing" "$root/companion" \
    "$root/tests" "$root/bench" 2>/dev/null || true)
if [ -n "$found" ]; then
    echo "A lambda is written inside a co_await expression in:"
    echo "$found"
    exit 1
fi
echo "no lambda inside a co_await expression"
