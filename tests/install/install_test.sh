#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installation as a
# host developer would: a separate host project built against it with
# find_package and with pkg-config (in CMake and in one compiler line),
# each printing the colour its module gives;
# the installed vexil finding the installed module by default, also after the
# prefix has moved; the package refusing another major version; and the
# manual pages and the example hosts installed.
# With PYTHON and PYTHON_DIR (the package's folder under the prefix), the
# installed Python package imported from the prefix, finding the installed
# module, also after the move.
#   install_test.sh BUILD_DIR HOST_EXAMPLE_DIR CXX_COMPILER "CXX_FLAGS" LIBDIR [PYTHON PYTHON_DIR]
set -euo pipefail
build=$1 example=$2 cxx=$3 flags=$4 libdir=$5 python=${6:-} python_dir=${7:-}

work=$(mktemp -d "$build/install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Every step within one deadline, so that the temporary folder is removed
# whatever happens.
source "$(dirname "${BASH_SOURCE[0]}")/../support/steps.sh"
steps_within "install test" 180
# Runs a command that prints one line; fails unless it succeeds with that line.
expect() {  # what, line, command...
    local what=$1 want=$2 got
    shift 2
    got=$(step "$@") || { echo "install test: $what failed (exit $?)" >&2; exit 1; }
    [ "$got" = "$want" ] || { echo "install test: $what printed '$got', not '$want'" >&2; exit 1; }
    echo "$what: $got"
}

prefix=$work/prefix
step cmake --install "$build" --prefix "$prefix" >/dev/null

# A manual page for vexil and for each command its help lists, each with its
# exit statuses, rendered by man where it is installed without a warning;
# and the example hosts as the source tree has them.
commands=$(step "$prefix/bin/vexil" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z]*\) .*/\1/p')
[ -n "$commands" ] || { echo "install test: vexil --help lists no command" >&2; exit 1; }
for page in vexil $(printf 'vexil-%s ' $commands); do
    man_page=$prefix/share/man/man1/$page.1
    [ -f "$man_page" ] || { echo "install test: no manual page $man_page" >&2; exit 1; }
    { head -n 1 "$man_page" | grep -q '^\.TH ' && grep -qx '\.SH NAME' "$man_page" &&
        grep -qx '\.SH "EXIT STATUS"' "$man_page"; } ||
        { echo "install test: $man_page is no manual page with NAME and EXIT STATUS" >&2; exit 1; }
    if command -v man >/dev/null; then
        warnings=$(MANWIDTH=80 step man --warnings -l "$man_page" 2>&1 >"$work/page.txt") ||
            { echo "install test: man -l $man_page failed: $warnings" >&2; exit 1; }
        [ -z "$warnings" ] || { echo "install test: man -l $man_page warns: $warnings" >&2; exit 1; }
        grep -q "^EXIT STATUS" "$work/page.txt" || { echo "install test: man -l $man_page shows no EXIT STATUS" >&2; exit 1; }
    fi
done
echo "manual pages: vexil" $commands
for file in loader_host.cpp host.cpp CMakeLists.txt; do
    cmp "$example/$file" "$prefix/share/doc/vexil/examples/$file" ||
        { echo "install test: share/doc/vexil/examples/$file is not the example" >&2; exit 1; }
done
echo "examples: share/doc/vexil/examples"

# Axis "Y" and Line Width 0.25 put (0.3, 2.1, 0) on a line: black. Either
# setting missing, or going to the wrong setter, leaves it white.
line_colour="0 0 0"
host_flags=(-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags -Wall -Wextra -pedantic -Werror"
            -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON -DCMAKE_FIND_PACKAGE_NO_SYSTEM_PACKAGE_REGISTRY=ON)

step cmake -S "$example" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" "${host_flags[@]}" >/dev/null
grep -qx "Vexil_DIR:PATH=$prefix/$libdir/cmake/Vexil" "$work/with-cmake/CMakeCache.txt" ||
    { echo "install test: find_package found another Vexil" >&2; exit 1; }
step cmake --build "$work/with-cmake" >/dev/null
expect "find_package host" "$line_colour" "$work/with-cmake/host"
expect "find_package loader host" "$line_colour" "$work/with-cmake/loader_host"

# Only the installation's vexil.pc is visible.
export PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig PKG_CONFIG_PATH=
step cmake -S "$example" -B "$work/with-pkg-config" -DUSE_PKG_CONFIG=ON "${host_flags[@]}" >/dev/null
step cmake --build "$work/with-pkg-config" >/dev/null
expect "pkg-config host" "$line_colour" "$work/with-pkg-config/host"

# And the README's one line, against the same vexil.pc.
module=$(pkg-config --variable=module vexil)
step "$cxx" -std=c++11 $flags -Wall -Wextra -pedantic -Werror "$example/host.cpp" $(pkg-config --cflags vexil) \
    -DVEXIL_MODULE="\"$module\"" -ldl -o "$work/one-line-host"
expect "pkg-config one-line host" "$line_colour" "$work/one-line-host"

# SameMajorVersion: 1.x is found above, 2 is not.
mkdir "$work/version"
printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' 'project(version_check NONE)' \
    'find_package(Vexil 2 CONFIG QUIET)' 'if(Vexil_FOUND)' '  message(FATAL_ERROR "Vexil 1.0 accepted for 2")' 'endif()' \
    >"$work/version/CMakeLists.txt"
step cmake -S "$work/version" -B "$work/version/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
echo "find_package(Vexil 2): not found"

# The installed vexil has no module beside it: it takes the installed one,
# relative to itself, wherever the prefix is.
first_info_line=(env -u VEXIL_MODULE sh -c '"$1/bin/vexil" info | sed -n 1p' first_info_line)
expect "installed vexil info" "module      $prefix/$libdir/vexil/vexil_texture.so" "${first_info_line[@]}" "$prefix"
# The package from the prefix alone, with the module it finds by itself: the
# same black line colour at the same point.
python_host=(env -u VEXIL_MODULE -u PYTHONHOME sh -c 'cd / && PYTHONPATH="$1" "$2" -c "
import vexil
texture = vexil.Module().texture(axis=\"Y\", line_width=0.25)
print(vexil.__file__.startswith(\"$1/\"), vexil.Module().path, *texture.probe([0.3, 2.1, 0.0]))"' python_host)
if [ -n "$python" ]; then
    expect "installed python package" "True $prefix/$libdir/vexil/vexil_texture.so 0.0 0.0 0.0" \
        "${python_host[@]}" "$prefix/$python_dir" "$python"
fi
mv "$prefix" "$work/moved"
expect "moved vexil info" "module      $work/moved/$libdir/vexil/vexil_texture.so" "${first_info_line[@]}" "$work/moved"
if [ -n "$python" ]; then
    expect "moved python package" "True $work/moved/$libdir/vexil/vexil_texture.so 0.0 0.0 0.0" \
        "${python_host[@]}" "$work/moved/$python_dir" "$python"
fi
