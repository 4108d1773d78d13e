# Writes the build's facts for the About box: run at every build (cmake -P),
# the file is rewritten only when a fact changed, so an unchanged tree
# rebuilds nothing.
#
#   -DOUT=file  -DTEMPLATE=file.in  -DSOURCE_DIR=dir  -DVERSION=x.y.z
#   -DCOMMIT=hash   optional: the commit when the tree is no git checkout
#                   (a source package); else git is asked, and without git
#                   the commit stays unknown

set(commit "${COMMIT}")
set(modified "false")
find_program(GIT git)
if(commit STREQUAL "" AND GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=10 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(commit "")
  else()
    # Changes to tracked files not yet committed.
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT changes STREQUAL "")
      set(modified "true")
    endif()
  endif()
endif()

# The day of the build (UTC; SOURCE_DATE_EPOCH, when set, fixes it).
string(TIMESTAMP date "%Y-%m-%d" UTC)

configure_file("${TEMPLATE}" "${OUT}" @ONLY)
