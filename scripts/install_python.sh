#!/bin/sh
# Installs the built Python module (BUILD_DIR/python/sseval*.so and its type
# stub) into the user site-packages of each Python 3 interpreter found - the
# python3 on the PATH and Debian's /usr/bin/python3 - whose extension suffix
# the module was built for, so that "import sseval" works from any folder.
#
#   scripts/install_python.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
module=$(ls "$BUILD_DIR"/python/sseval.*.so 2>/dev/null | head -n 1 || true)
if [ -z "$module" ]; then
    echo "sseval python: no module in $BUILD_DIR/python (is pybind11-dev installed?)" >&2
    exit 1
fi
installed=""
seen=""
for python in "$(command -v python3 || true)" /usr/bin/python3; do
    [ -n "$python" ] && [ -x "$python" ] || continue
    real=$(readlink -f "$python")
    case " $seen " in *" $real "*) continue ;; esac
    seen="$seen $real"
    suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))' 2>/dev/null || true)
    case "$module" in
        *"$suffix") ;;
        *) echo "sseval python: $python takes modules ending in $suffix; the module is $(basename "$module"): skipped" >&2
           continue ;;
    esac
    site=$("$python" -c 'import site; print(site.getusersitepackages() if site.ENABLE_USER_SITE else "")' 2>/dev/null || true)
    if [ -z "$site" ]; then
        echo "sseval python: $python has no user site-packages; use PYTHONPATH=$(cd "$BUILD_DIR/python" && pwd)" >&2
        continue
    fi
    case " $installed " in *" $site "*) continue ;; esac
    mkdir -p "$site"
    # Copied whole under a temporary name, then renamed: a running
    # interpreter never sees half a module.
    cp "$module" "$site/.sseval-module.tmp"
    mv -f "$site/.sseval-module.tmp" "$site/$(basename "$module")"
    cp "$BUILD_DIR/python/sseval.pyi" "$site/sseval.pyi"
    installed="$installed $site"
done
if [ -z "$installed" ]; then
    echo "sseval python: installed for no interpreter" >&2
    exit 1
fi
echo "sseval python: installed into$installed"
