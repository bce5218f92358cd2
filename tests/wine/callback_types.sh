#!/usr/bin/env bash
# Checks that every function pointer the Windows code hands over or takes
# back has the type of a declaration the compiler sees, calling convention
# included.
#
#   callback_types.sh SOURCE_DIR
#
# On 32-bit Windows a window, dialog or enumeration procedure, a COM method
# or a function found with GetProcAddress must be __stdcall (CALLBACK,
# WINAPI); the x86_64 build has one convention and cannot tell. The i686
# compiler rejects a procedure of the wrong convention passed as DLGPROC or
# WNDPROC, and a COM override of the wrong one, as long as nothing converts
# the type away. So this fails on what defeats that check:
#   - a cast to a Windows callback pointer type ((DLGPROC)Proc and the like);
#   - a function pointer type written by hand with a calling convention
#     (typedef BOOL (WINAPI *Fn)(...)): take decltype(&Function) from the
#     header's declaration instead.
# Covers the module's folders and the Windows test programs.
set -uo pipefail
cd "${1:?usage: callback_types.sh SOURCE_DIR}" || exit 2
types='DLGPROC|WNDPROC|TIMERPROC|HOOKPROC|WNDENUMPROC|BFFCALLBACK|EDITSTREAMCALLBACK|LPTHREAD_START_ROUTINE|PTHREAD_START_ROUTINE|PAPCFUNC|SENDASYNCPROC|LPOFNHOOKPROC|PROPENUMPROC[AW]?|FARPROC|PROC'
conventions='WINAPI|CALLBACK|APIENTRY|STDMETHODCALLTYPE|__stdcall|__cdecl|__attribute__\(\(stdcall\)\)'
found=$(find app ui script extract archive crypt unpack support platform tests/wine \
          \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 grep -nE "\(\s*($types)\s*\)|_cast\s*<\s*($types)\s*>|\(\s*($conventions)\s*\*" )
if [ -n "$found" ]; then
  echo "callback_types: function pointer types that hide the calling convention from the compiler:" >&2
  echo "$found" >&2
  exit 1
fi
echo "callback_types: every callback and looked-up function has its declared type"
