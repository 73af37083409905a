# Sourced by the scripts that build a static Qt for Tresomat (Windows, the web): the Qt features
# it uses, and the ones it does not, which are left out so that neither the program nor the Qt
# build carries them. Tresomat's window is line edits, push buttons, labels, lines, a picture,
# a context menu and message boxes; its tests need Qt Test and the offscreen platform.
#
# The features the program needs are asked for by name: configure then stops if one of them
# could not be had, instead of leaving it out because something it depends on is switched off.
qt_needed_features="
    -feature-lineedit -feature-pushbutton -feature-label -feature-messagebox
    -feature-dialogbuttonbox -feature-menu -feature-contextmenu -feature-action -feature-shortcut
    -feature-clipboard -feature-validator -feature-accessibility -feature-animation
    -feature-imageformat_png -feature-gif -feature-translation
"
# Everything else a widgets program may use and Tresomat does not: the style sheets, the item
# views and models, the standard dialogs but the message box, the main window's parts, MDI, the
# calendar and the date and time edits, graphics view and effects, the MIME database, Markdown,
# ODF and PDF writing, image formats it shows none of, and Qt's undo framework.
qt_unused_features="
    -no-feature-style-stylesheet -no-feature-cssparser -no-feature-style-fusion
    -no-feature-itemviews -no-feature-listview -no-feature-treeview -no-feature-tableview
    -no-feature-columnview -no-feature-listwidget -no-feature-treewidget -no-feature-tablewidget
    -no-feature-datawidgetmapper -no-feature-completer -no-feature-fscompleter
    -no-feature-standarditemmodel -no-feature-filesystemmodel -no-feature-proxymodel
    -no-feature-stringlistmodel
    -no-feature-colordialog -no-feature-filedialog -no-feature-fontdialog
    -no-feature-progressdialog -no-feature-inputdialog -no-feature-errormessage -no-feature-wizard
    -no-feature-mainwindow -no-feature-dockwidget -no-feature-toolbar -no-feature-menubar
    -no-feature-statusbar -no-feature-mdiarea -no-feature-splashscreen -no-feature-sizegrip
    -no-feature-tabbar -no-feature-tabwidget -no-feature-toolbox -no-feature-splitter
    -no-feature-combobox -no-feature-fontcombobox -no-feature-spinbox -no-feature-slider
    -no-feature-dial -no-feature-lcdnumber -no-feature-progressbar -no-feature-commandlinkbutton
    -no-feature-radiobutton -no-feature-keysequenceedit -no-feature-rubberband
    -no-feature-textbrowser -no-feature-syntaxhighlighter -no-feature-scroller
    -no-feature-calendarwidget -no-feature-datetimeedit
    -no-feature-graphicsview -no-feature-graphicseffect
    -no-feature-undocommand -no-feature-undostack -no-feature-undogroup -no-feature-undoview
    -no-feature-whatsthis -no-feature-statustip -no-feature-systemtrayicon
    -no-feature-sessionmanager -no-feature-desktopservices
    -no-feature-mimetype -no-feature-textmarkdownreader -no-feature-textmarkdownwriter
    -no-feature-textodfwriter -no-feature-pdf -no-feature-movie -no-feature-picture
    -no-feature-imageformat_bmp -no-feature-imageformat_ppm -no-feature-imageformat_xbm
    -no-feature-image_heuristic_mask -no-feature-image_text
    -no-feature-sharedmemory -no-feature-systemsemaphore -no-feature-process
    -no-feature-commandlineparser -no-feature-filesystemwatcher
    -no-feature-jalalicalendar -no-feature-islamiccivilcalendar
    -no-feature-vulkan
"
qt_lean_options="$qt_needed_features $qt_unused_features"

# The Windows Qt leaves out the same, but for the Fusion style: the widget tests run on the
# offscreen platform, whose style is Fusion, as on Linux. Qt 6.8's Windows 11 and Vista styles
# refer to widgets Tresomat does not show (item views, combo and spin boxes, text edit, tab and
# tool bars, ...) and to the graphics effects and style sheets without asking whether they are
# configured; qt-patches/ makes them ask, so that none of it is compiled in.
qt_windows_lean_options="$qt_needed_features"
for option in $qt_unused_features; do
    [ "$option" = -no-feature-style-fusion ] || qt_windows_lean_options="$qt_windows_lean_options $option"
done

# What the Windows Qt has to keep without that patch (for bench/windows.sh, which measures what
# the patch saves): the widgets, effects and style sheets that the two styles use unasked, and
# the features these need in turn.
qt_windows_unpatched_keeps="radiobutton commandlinkbutton combobox spinbox inputdialog textedit
    listview treeview tableview graphicsview graphicseffect itemviews standarditemmodel
    stringlistmodel slider tabbar tabwidget toolbar toolbox mainwindow style-stylesheet cssparser"
qt_windows_unpatched_options=$qt_needed_features
for option in $qt_windows_unpatched_keeps; do
    qt_windows_unpatched_options="$qt_windows_unpatched_options -feature-$option"
done
for option in $qt_unused_features; do
    case " style-fusion $(echo $qt_windows_unpatched_keeps) " in
    *" ${option#-no-feature-} "*) ;;
    *) qt_windows_unpatched_options="$qt_windows_unpatched_options $option" ;;
    esac
done
