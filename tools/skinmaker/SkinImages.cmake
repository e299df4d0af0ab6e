# The skin's images, as tools/skinmaker draws them ("default.<name>.png").
include_guard(GLOBAL)

# kt_skin_images(<var> [<icon var>]): the skin's PNG files, drawn into the calling folder's build
# folder by skinmaker whenever it changes; <var> := their paths, for kt_embed_pack's FILES;
# <icon var> := the path of the window's icon, "player.ico", drawn with them.
# The list lives in the function: it is defined once for the whole build (include_guard), and a
# variable set beside it would reach only the first folder that includes this file.
function(kt_skin_images var)
  set(KT_SKIN_IMAGES
    Back TitleRight
    Min MinUp MinDown Max MaxUp MaxDown Exit ExitUp ExitDown
    BtmLeft BtmRight
    PgUp PgUpUp PgUpDown Pause PauseUp PauseDown Play PlayUp PlayDown
    Stop StopUp StopDown PgDn PgDnUp PgDnDown
    Snd SndUp SndDown
    BtmLeft02 BtmRight02 Visual01 Visual02 LeftPanel RightPanel)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/skin)
  set(pngs)
  foreach(name ${KT_SKIN_IMAGES})
    list(APPEND pngs ${dir}/default.${name}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${pngs} ${dir}/player.ico
    COMMAND $<TARGET_FILE:skinmaker> --out ${dir}
    DEPENDS skinmaker
    COMMENT "Drawing the skin's images"
    VERBATIM)
  set(${var} ${pngs} PARENT_SCOPE)
  if(ARGC GREATER 1)
    set(${ARGV1} ${dir}/player.ico PARENT_SCOPE)
  endif()
endfunction()
