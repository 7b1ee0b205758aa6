graph [
  name "g"
  node [
    id 0
    label "a"
    graphics [
      x 1.5
      y 2.0
      w 30.0
      h 20.0
      type "rectangle"
    ]
    kind "k"
    rank 3
    extra [
      deep 1
      deep 2
    ]
  ]
  node [
    id 1
    label "b"
    graphics [
      x 10
      y -2
    ]
  ]
  node [
    id 2
    label "c"
    graphics [
      x 5412345.678
      y 1
    ]
  ]
  edge [
    source 0
    target 1
    weight 1.5
    graphics [
      Line [
        point "_networkx_list_start"
        point [
          x 5.0
          y 6.0
        ]
      ]
    ]
  ]
  edge [
    source 1
    target 2
  ]
]
