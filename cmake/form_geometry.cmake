# The window's geometry has one source, the Qt form (ui/qt/frm_repair_indexes.ui): its client area and each
# control's rectangle in pixels at 96 dpi. kri_form_geometry(UI HEADER) writes them into HEADER, for the Win32 window
# (ui/win32/layout.cpp, and its dialog template in dialog units), the benchmarks and anything else in C or C++ that
# must know where a control is; the shell tests read the form itself (tests/lib/x_session.sh). The build configures
# itself again when the form changes.

# The rectangle of the widget NAME in the form's text: "x;y;width;height" in OUT.
function(kri_form_rect form name out)
  string(FIND "${form}" "name=\"${name}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the form has no widget ${name}")
  endif()
  string(SUBSTRING "${form}" ${at} -1 rest)
  if(NOT rest MATCHES "<rect>[ \n\r\t]*<x>([0-9]+)</x>[ \n\r\t]*<y>([0-9]+)</y>[ \n\r\t]*<width>([0-9]+)</width>[ \n\r\t]*<height>([0-9]+)</height>")
    message(FATAL_ERROR "no geometry for the widget ${name} in the form")
  endif()
  set(${out} "${CMAKE_MATCH_1};${CMAKE_MATCH_2};${CMAKE_MATCH_3};${CMAKE_MATCH_4}" PARENT_SCOPE)
endfunction()

function(kri_form_geometry ui header)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ui})
  file(READ ${ui} form)
  file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${ui})
  set(text "// Generated from ${source} by cmake/form_geometry.cmake: edit the form, not this file.\n")
  string(APPEND text "// Pixels at 96 dpi, x, y, width, height; _DLU the same in the dialog units of a dialog template with\n")
  string(APPEND text "// \"MS Shell Dlg\" 8 (base units 6 x 12: a unit is 1.5 pixels either way), rounded.\n")
  string(APPEND text "#ifndef KRI_FORM_GEOMETRY_H_\n#define KRI_FORM_GEOMETRY_H_\n")
  foreach(widget frmRepairIndexes cmdStart prgBar lblIndexName lblText)
    kri_form_rect("${form}" ${widget} rect)
    string(TOUPPER ${widget} macro)
    set(dlu "")
    foreach(value IN LISTS rect)
      math(EXPR unit "(2 * ${value} + 1) / 3")
      list(APPEND dlu ${unit})
    endforeach()
    list(JOIN rect ", " pixels)
    list(JOIN dlu ", " units)
    string(APPEND text "#define KRI_FORM_${macro} ${pixels}\n#define KRI_FORM_${macro}_DLU ${units}\n")
  endforeach()
  string(APPEND text "#endif  // KRI_FORM_GEOMETRY_H_\n")
  file(CONFIGURE OUTPUT ${header} CONTENT "${text}" @ONLY)
endfunction()
