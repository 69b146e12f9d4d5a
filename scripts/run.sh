#!/usr/bin/env bash
# Sets everything up, builds and starts Alinor with the given arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
if [ -x "$here/build/ui/alinor" ]; then
  exec "$here/build/ui/alinor" "$@"
fi
echo "The desktop program is not built yet; running alinor-format instead." >&2
exec "$here/build/cli/alinor-format" "$@"
