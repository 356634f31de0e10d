# Source files compiled on their own, outside their target's batches, under KESMAR_UNITY_LIBS:
# each keeps helpers whose names another file of its target also uses (in its anonymous
# namespace), uses a name Qt defines as a macro, or brings a name into the whole file. The list
# holds against every batching: a build with -DKESMAR_UNITY_LIBS=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0
# (each target's other files in one batch) compiles. A new file that clashes joins the list.
set(KESMAR_UNITY_SEPARATE
    platform/fs/names.cpp platform/fs/operations.cpp
    platform/ui/FolderDialog.cpp platform/ui/OpenDocument.cpp platform/ui/OpenFileDialog.cpp
    platform/ui/PrevInstance.cpp platform/ui/PrintDialog.cpp platform/ui/PrinterProperties.cpp
    platform/ui/SaveDialog.cpp platform/ui/ModalWindow.cpp platform/ui/PopupMenu.cpp
    platform/gdi/painter.cpp platform/gdi/cairocanvas.cpp platform/gdi/recording.cpp platform/gdi/wmf.cpp
    engine/workbook/Shapes.cpp
    engine/flat/FlatFunctions.cpp
    engine/control/canvas/CanvasRecords.cpp engine/control/spreadsheet/ExcelAddIn.cpp
    engine/control/typelib/InterfaceTables.cpp engine/control/object/OutputSteps.cpp
    engine/view/NumberFormat.cpp engine/view/NumberFormatFast.cpp engine/view/PageRendererVerticalText.cpp
    engine/view/PageRendererShapes.cpp engine/view/PageRendererText.cpp engine/view/ShapeGeometry.cpp
    main/takeover/frmInputGe.cpp
    main/ledger/Works.cpp
    main/backup/DeletePcData.cpp main/backup/Restore.cpp)
# Sources made at build time (in the build folder).
set(KESMAR_UNITY_SEPARATE_MADE engine/view/TextureFiles.cpp)
if(KESMAR_UNITY_LIBS)
  foreach(file ${KESMAR_UNITY_SEPARATE} ${KESMAR_UNITY_SEPARATE_MADE})
    # The folder whose CMakeLists.txt makes the file's target: the file's own, or the nearest
    # above it (the control's rooms are folders of one target).
    get_filename_component(dir ${file} DIRECTORY)
    while(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
    set_source_files_properties(${file} ${CMAKE_BINARY_DIR}/${file} DIRECTORY ${dir}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endif()
